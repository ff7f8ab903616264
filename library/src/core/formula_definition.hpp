#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/interned_name.hpp"
#include "core/time_interval.hpp"

namespace wexla {

struct FormulaDefinition;
using FormulaBox = std::unique_ptr<FormulaDefinition>;

// The thirteen node kinds, in their fixed order (the variant index).
namespace formula {
struct GreaterThan {
    InternedName signal;
    double threshold;
};
struct LessThan {
    InternedName signal;
    double threshold;
};
struct GreaterThanVar {
    InternedName signal;
    InternedName variable;
};
struct LessThanVar {
    InternedName signal;
    InternedName variable;
};
struct True {};
struct False {};
struct And {
    FormulaBox left;
    FormulaBox right;
};
struct Or {
    FormulaBox left;
    FormulaBox right;
};
struct Not {
    FormulaBox child;
};
struct Implies {
    FormulaBox left;
    FormulaBox right;
};
struct Eventually {
    FormulaBox child;
    TimeInterval interval;
};
struct Always {
    FormulaBox child;
    TimeInterval interval;
};
struct Until {
    FormulaBox left;
    FormulaBox right;
    TimeInterval interval;
};
}  // namespace formula

// A Signal Temporal Logic property as the caller states it. Every node owns
// its children. Copying, destroying, printing and collecting names work with
// explicit stacks, so a tree of any depth is safe.
struct FormulaDefinition {
    using Node = std::variant<formula::GreaterThan, formula::LessThan, formula::GreaterThanVar, formula::LessThanVar,
                              formula::True, formula::False, formula::And, formula::Or, formula::Not, formula::Implies,
                              formula::Eventually, formula::Always, formula::Until>;

    Node node;

    template <typename Alternative>
        requires std::is_constructible_v<Node, Alternative&&>
    FormulaDefinition(Alternative&& alternative) : node(std::forward<Alternative>(alternative)) {}

    FormulaDefinition(const FormulaDefinition& other);
    FormulaDefinition& operator=(const FormulaDefinition& other);
    FormulaDefinition(FormulaDefinition&&) noexcept = default;
    FormulaDefinition& operator=(FormulaDefinition&& other) noexcept;
    ~FormulaDefinition();
};

template <typename Alternative>
FormulaBox make_formula(Alternative&& alternative) {
    return std::make_unique<FormulaDefinition>(std::forward<Alternative>(alternative));
}

FormulaDefinition clone_formula(const FormulaDefinition& formula);

// Writes the shared notation: "G[0, 5]((x > 0.5) ∧ (y < $lim))".
void formula_display(const FormulaDefinition& formula, std::string& out);
std::string formula_text(const FormulaDefinition& formula);

// Adds the signal of every comparison leaf (never a variable's name).
void formula_signal_identifiers(const FormulaDefinition& formula, NameSet& names);

// Number of levels of the tree (a leaf is 1).
std::size_t formula_depth(const FormulaDefinition& formula);

}  // namespace wexla
