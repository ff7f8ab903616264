/*
 * Turns a formula definition into a tree of owned boxes, one node per operator, and walks that
 * tree to print it, to measure how far in time it reads, to collect its signal names, to estimate
 * its memory and to deep-copy it. The walks use std::visit with a set of lambdas. Each walk
 * recurses once per level. Only destruction uses an explicit stack: it moves children out into a
 * vector before they die. `child_slots` is the one place that knows which kinds have children, so
 * the destructor, `children` and the name and size walks all go through it.
 */
#include "monitor/naive_formula.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/fatal_error.hpp"
#include "core/number_text.hpp"

namespace wexla {

namespace {

// Merges several lambdas into one visitor, so each std::visit below can take one lambda per node
// kind.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The bytes counted per node of the tree.
constexpr std::size_t kNaiveNodeSize = 48;

// Shared by the two variable-comparison lambdas in `convert`, which abort with it.
constexpr const char* kVariablePredicateMessage =
    "Variable predicates are not supported in the naive algorithm. Use Algorithm::Incremental instead.";

// The child slots of a node, left (or only) first; null where a kind has fewer.
std::array<NaiveBox*, 2> child_slots(NaiveFormula& f) {
    // Returns pointers to the box members themselves, not to the nodes. This lets the destructor
    // move children out of them. Leaf kinds fall to the generic lambda and get two nulls.
    return std::visit(Overloaded{
                          [](naive::Not& n) {
                              return std::array<NaiveBox*, 2>{&n.child, nullptr};
                          },
                          [](naive::And& n) {
                              return std::array<NaiveBox*, 2>{&n.left, &n.right};
                          },
                          [](naive::Or& n) {
                              return std::array<NaiveBox*, 2>{&n.left, &n.right};
                          },
                          [](naive::Always& n) {
                              return std::array<NaiveBox*, 2>{&n.child, nullptr};
                          },
                          [](naive::Eventually& n) {
                              return std::array<NaiveBox*, 2>{&n.child, nullptr};
                          },
                          [](naive::Until& n) {
                              return std::array<NaiveBox*, 2>{&n.left, &n.right};
                          },
                          [](naive::Implies& n) {
                              return std::array<NaiveBox*, 2>{&n.left, &n.right};
                          },
                          [](auto&) {
                              return std::array<NaiveBox*, 2>{nullptr, nullptr};
                          },
                      },
                      f.node);
}

std::array<const NaiveFormula*, 2> children(const NaiveFormula& f) {
    // The writable slots are only read here, to turn them into const node pointers.
    auto slots = child_slots(const_cast<NaiveFormula&>(f));
    // A missing slot and an empty box both give null, so callers skip them the same way.
    return {slots[0] != nullptr ? slots[0]->get() : nullptr, slots[1] != nullptr ? slots[1]->get() : nullptr};
}

// Declared ahead because `convert` and `convert_child` call each other.
NaiveBox convert(const FormulaDefinition& f);

NaiveBox convert_child(const FormulaBox& child) { return convert(*child); }

// Builds the same shape bottom-up, and keeps each interval and threshold as it stands. Each level
// of the definition costs one level of recursion here.
NaiveBox convert(const FormulaDefinition& f) {
    return std::visit(Overloaded{
                          [](const formula::GreaterThan& n) {
                              return make_naive(naive::GreaterThan{n.signal, n.threshold});
                          },
                          [](const formula::LessThan& n) {
                              return make_naive(naive::LessThan{n.signal, n.threshold});
                          },
                          [](const formula::GreaterThanVar&) -> NaiveBox { fatal(kVariablePredicateMessage); },
                          [](const formula::LessThanVar&) -> NaiveBox { fatal(kVariablePredicateMessage); },
                          [](const formula::True&) { return make_naive(naive::True{}); },
                          [](const formula::False&) { return make_naive(naive::False{}); },
                          // The left child first: an abort comes from the leftmost
                          // variable comparison.
                          [](const formula::And& n) {
                              NaiveBox left = convert_child(n.left);
                              return make_naive(naive::And{std::move(left), convert_child(n.right)});
                          },
                          [](const formula::Or& n) {
                              NaiveBox left = convert_child(n.left);
                              return make_naive(naive::Or{std::move(left), convert_child(n.right)});
                          },
                          [](const formula::Not& n) { return make_naive(naive::Not{convert_child(n.child)}); },
                          [](const formula::Implies& n) {
                              NaiveBox left = convert_child(n.left);
                              return make_naive(naive::Implies{std::move(left), convert_child(n.right)});
                          },
                          [](const formula::Eventually& n) {
                              return make_naive(naive::Eventually{convert_child(n.child), n.interval});
                          },
                          [](const formula::Always& n) {
                              return make_naive(naive::Always{convert_child(n.child), n.interval});
                          },
                          [](const formula::Until& n) {
                              NaiveBox left = convert_child(n.left);
                              return make_naive(naive::Until{std::move(left), convert_child(n.right), n.interval});
                          },
                      },
                      f.node);
}

// Writes `[start, end]`, each end formatted by append_duration_seconds.
void write_interval(std::string& out, const TimeInterval& interval) {
    out += '[';
    append_duration_seconds(out, interval.start);
    out += ", ";
    append_duration_seconds(out, interval.end);
    out += ']';
}

// `middle` carries the closing and opening parentheses around the operator, so x > 1 and y < 2
// joined by ") ∧ (" print as "(x > 1) ∧ (y < 2)".
void write_binary(std::string& out, const NaiveBox& left, std::string_view middle, const NaiveBox& right) {
    out += '(';
    naive_formula_display(*left, out);
    out += middle;
    naive_formula_display(*right, out);
    out += ')';
}

// Writes the operator letter, then the interval, then the child in parentheses, as in G[…](x > 1).
void write_window(std::string& out, char op, const TimeInterval& interval, const NaiveBox& child) {
    out += op;
    write_interval(out, interval);
    out += '(';
    naive_formula_display(*child, out);
    out += ')';
}

}  // namespace

// Clones into a temporary, then delegates to the defaulted move constructor.
NaiveFormula::NaiveFormula(const NaiveFormula& other) : NaiveFormula(clone_naive_formula(other)) {}

NaiveFormula& NaiveFormula::operator=(const NaiveFormula& other) {
    // Builds the clone before the old tree is replaced, then hands it to the move assignment
    // below.
    if (this != &other) *this = clone_naive_formula(other);
    return *this;
}

NaiveFormula& NaiveFormula::operator=(NaiveFormula&& other) noexcept {
    if (this != &other) {
        // Moving the current tree into `old` first keeps it alive until the new node is in place.
        // That includes any subtree of it that `other` may be. `old` is freed at the end of the
        // block by the iterative destructor.
        NaiveFormula old(std::move(*this));  // the old tree goes through the iterative destructor
        node = std::move(other.node);
    }
    return *this;
}

// Each box popped from `pending` first has its own children moved into `pending`, then dies at the
// end of the iteration. Its destructor then finds only empty slots. Stack depth stays constant.
// Instead, the vector grows with the number of detached subtrees waiting to be freed.
NaiveFormula::~NaiveFormula() {
    // Detach the children before they are destroyed, so destruction never
    // recurses more than one level.
    std::vector<NaiveBox> pending;
    auto detach = [&pending](NaiveFormula& f) {
        auto slots = child_slots(f);
        for (NaiveBox* slot : slots) {
            if (slot != nullptr && *slot) pending.push_back(std::move(*slot));
        }
    };
    detach(*this);
    while (!pending.empty()) {
        NaiveBox box = std::move(pending.back());
        pending.pop_back();
        detach(*box);
    }  // each box dies childless
}

// The root's node is moved out of its box. The box then dies holding only moved-from, empty
// children.
NaiveFormula to_naive_formula(FormulaDefinition definition) {
    NaiveBox converted = convert(definition);
    return std::move(*converted);
}

// Appends to `out` and never clears it. Each nesting level costs one recursive call.
void naive_formula_display(const NaiveFormula& formula, std::string& out) {
    std::visit(Overloaded{
                   [&](const naive::Not& n) {
                       // Negation wraps its operand in parentheses even when the operand is a
                       // leaf.
                       out += "\u00ac(";
                       naive_formula_display(*n.child, out);
                       out += ')';
                   },
                   [&](const naive::And& n) { write_binary(out, n.left, ") \u2227 (", n.right); },
                   [&](const naive::Or& n) { write_binary(out, n.left, ") v (", n.right); },
                   [&](const naive::Always& n) { write_window(out, 'G', n.interval, n.child); },
                   [&](const naive::Eventually& n) { write_window(out, 'F', n.interval, n.child); },
                   [&](const naive::Until& n) {
                       // Until prints as "(left) U[a, b] (right)", with no space between U and the
                       // interval.
                       out += '(';
                       naive_formula_display(*n.left, out);
                       out += ") U";
                       write_interval(out, n.interval);
                       out += " (";
                       naive_formula_display(*n.right, out);
                       out += ')';
                   },
                   [&](const naive::Implies& n) { write_binary(out, n.left, ") \u2192 (", n.right); },
                   [&](const naive::True&) { out += "True"; },
                   [&](const naive::False&) { out += "False"; },
                   [&](const naive::GreaterThan& n) {
                       out.append(n.signal.view()).append(" > ");
                       // The threshold is written in its shortest decimal form, so 2.0 and 2.5
                       // print as append_shortest_decimal gives them, with no fixed precision.
                       append_shortest_decimal(out, n.threshold);
                   },
                   [&](const naive::LessThan& n) {
                       out.append(n.signal.view()).append(" < ");
                       append_shortest_decimal(out, n.threshold);
                   },
               },
               formula.node);
}

// Each temporal operator adds the end of its interval to the deepest reach below it. The boolean
// operators take the larger of their sides. Leaves reach 0. For example, G[0, 2](F[1, 3](x > 0))
// gives 2 + 3 = 5, and (G[0, 2] x > 0) ∧ (F[0, 4] y < 1) gives max(2, 4) = 4.
Duration naive_temporal_depth(const NaiveFormula& formula) {
    return std::visit(
        Overloaded{
            [](const naive::Not& n) { return naive_temporal_depth(*n.child); },
            [](const naive::And& n) { return std::max(naive_temporal_depth(*n.left), naive_temporal_depth(*n.right)); },
            [](const naive::Or& n) { return std::max(naive_temporal_depth(*n.left), naive_temporal_depth(*n.right)); },
            [](const naive::Implies& n) {
                return std::max(naive_temporal_depth(*n.left), naive_temporal_depth(*n.right));
            },
            [](const naive::Always& n) { return n.interval.end + naive_temporal_depth(*n.child); },
            [](const naive::Eventually& n) { return n.interval.end + naive_temporal_depth(*n.child); },
            [](const naive::Until& n) {
                // Until adds its interval once on top of the deeper of its two operands.
                return n.interval.end + std::max(naive_temporal_depth(*n.left), naive_temporal_depth(*n.right));
            },
            [](const auto&) { return Duration::zero(); },
        },
        formula.node);
}

// Visits left before right because `child_slots` lists the left slot first.
void naive_signal_identifiers(const NaiveFormula& formula, NameSet& names) {
    std::visit(Overloaded{
                   [&](const naive::GreaterThan& n) { names.insert(n.signal); },
                   [&](const naive::LessThan& n) { names.insert(n.signal); },
                   [&](const auto&) {
                       // Covers every non-comparison kind. True and False have two null children,
                       // so they add nothing.
                       for (const NaiveFormula* child : children(formula)) {
                           if (child != nullptr) naive_signal_identifiers(*child, names);
                       }
                   },
               },
               formula.node);
}

// Counts nodes, not real allocation. (x > 1) ∧ ¬(y < 2) has four nodes, so it gives 4 × 48 = 192.
std::size_t naive_heap_size(const NaiveFormula& formula) {
    std::size_t size = kNaiveNodeSize;
    for (const NaiveFormula* child : children(formula)) {
        if (child != nullptr) size += naive_heap_size(*child);
    }
    return size;
}

NaiveFormula clone_naive_formula(const NaiveFormula& formula) {
    // Each child gets a fresh box holding a recursive clone, so copying costs one level of
    // recursion per level of the tree.
    auto copy = [](const NaiveBox& child) { return std::make_unique<NaiveFormula>(clone_naive_formula(*child)); };
    return std::visit(Overloaded{
                          [&](const naive::Not& n) -> NaiveFormula { return naive::Not{copy(n.child)}; },
                          [&](const naive::And& n) -> NaiveFormula {
                              // The left subtree is copied before the right, matching the order in
                              // `convert`.
                              NaiveBox left = copy(n.left);
                              return naive::And{std::move(left), copy(n.right)};
                          },
                          [&](const naive::Or& n) -> NaiveFormula {
                              NaiveBox left = copy(n.left);
                              return naive::Or{std::move(left), copy(n.right)};
                          },
                          [&](const naive::Always& n) -> NaiveFormula {
                              return naive::Always{copy(n.child), n.interval};
                          },
                          [&](const naive::Eventually& n) -> NaiveFormula {
                              return naive::Eventually{copy(n.child), n.interval};
                          },
                          [&](const naive::Until& n) -> NaiveFormula {
                              NaiveBox left = copy(n.left);
                              return naive::Until{std::move(left), copy(n.right), n.interval};
                          },
                          [&](const naive::Implies& n) -> NaiveFormula {
                              NaiveBox left = copy(n.left);
                              return naive::Implies{std::move(left), copy(n.right)};
                          },
                          [](const auto& leaf) -> NaiveFormula { return leaf; },
                      },
                      formula.node);
}

}  // namespace wexla
