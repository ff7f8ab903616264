#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/time_interval.hpp"

namespace wexla {

struct NaiveFormula;
using NaiveBox = std::unique_ptr<NaiveFormula>;

// The eleven node kinds of the naive algorithm's formula, in their fixed order
// (the variant index). There are no variable comparisons, and an implication
// stays a node of its own.
namespace naive {
struct Not {
    NaiveBox child;
};
struct And {
    NaiveBox left;
    NaiveBox right;
};
struct Or {
    NaiveBox left;
    NaiveBox right;
};
struct Always {
    NaiveBox child;
    TimeInterval interval;
};
struct Eventually {
    NaiveBox child;
    TimeInterval interval;
};
struct Until {
    NaiveBox left;
    NaiveBox right;
    TimeInterval interval;
};
struct Implies {
    NaiveBox left;
    NaiveBox right;
};
struct True {};
struct False {};
struct GreaterThan {
    InternedName signal;
    double threshold;
};
struct LessThan {
    InternedName signal;
    double threshold;
};
}  // namespace naive

// The formula the naive evaluator walks. Every node owns its children.
//
// Conversion, printing, copying, depth and evaluation recurse once per level:
// the monitor's build refuses formulas nested beyond a fixed limit before
// anything is converted. Destruction works with an explicit stack, so even a
// tree built by hand to any depth is freed safely.
struct NaiveFormula {
    using Node = std::variant<naive::Not, naive::And, naive::Or, naive::Always, naive::Eventually, naive::Until,
                              naive::Implies, naive::True, naive::False, naive::GreaterThan, naive::LessThan>;

    Node node;

    template <typename Alternative>
    requires std::is_constructible_v<Node, Alternative&&> NaiveFormula(Alternative&& alternative)
        : node(std::forward<Alternative>(alternative)) {}

    NaiveFormula(const NaiveFormula& other);
    NaiveFormula& operator=(const NaiveFormula& other);
    NaiveFormula(NaiveFormula&&) noexcept = default;
    NaiveFormula& operator=(NaiveFormula&& other) noexcept;
    ~NaiveFormula();
};

template <typename Alternative>
NaiveBox make_naive(Alternative&& alternative) {
    return std::make_unique<NaiveFormula>(std::forward<Alternative>(alternative));
}

// Consumes the definition and returns the naive formula of the same shape.
// A variable comparison anywhere in it aborts with "Variable predicates are
// not supported in the naive algorithm. Use Algorithm::Incremental instead."
NaiveFormula to_naive_formula(FormulaDefinition definition);

// Writes the shared formula notation; an implication keeps its arrow.
void naive_formula_display(const NaiveFormula& formula, std::string& out);

// How far beyond an evaluation time the samples reach that the formula reads.
// Aborts with "overflow when adding durations" when that does not fit.
Duration naive_temporal_depth(const NaiveFormula& formula);

// Adds the signal of every comparison leaf, left subtree before right.
void naive_signal_identifiers(const NaiveFormula& formula, NameSet& names);

// The bytes memory estimates count for the tree: a fixed figure per node.
std::size_t naive_heap_size(const NaiveFormula& formula);

// Deep copy in new nodes; names refer to the same interned texts.
NaiveFormula clone_naive_formula(const NaiveFormula& formula);

}  // namespace wexla
