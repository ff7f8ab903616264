/*
 * Builds, copies, destroys, prints and walks formula trees without recursion. Each operation keeps
 * its own vector of pending work, so a tree's depth costs heap space and never call-stack depth.
 * child_slots is the only place that maps node kinds to child boxes; children, cloning, the
 * destructor and every walker go through it, and shallow_copy lists the scalar fields. A node kind
 * with children must be added to both. Everywhere the right child is pushed before the left, so
 * the left is handled first.
 */
#include "core/formula_definition.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "core/number_text.hpp"

namespace wexla {

namespace {

// Merges the lambdas into one visitor; std::visit picks the best match, and a generic lambda
// catches every kind not named before it.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The child slots of a node, left (or only) first; null where a kind has fewer.
std::array<FormulaBox*, 2> child_slots(FormulaDefinition& f) {
    // The generic lambda matches the leaves (comparisons, True, False), which get two nulls; a
    // unary node gets a null second slot.
    return std::visit(
        Overloaded{
            [](formula::And& n) { return std::array<FormulaBox*, 2>{&n.left, &n.right}; },
            [](formula::Or& n) { return std::array<FormulaBox*, 2>{&n.left, &n.right}; },
            [](formula::Implies& n) { return std::array<FormulaBox*, 2>{&n.left, &n.right}; },
            [](formula::Until& n) { return std::array<FormulaBox*, 2>{&n.left, &n.right}; },
            [](formula::Not& n) { return std::array<FormulaBox*, 2>{&n.child, nullptr}; },
            [](formula::Eventually& n) { return std::array<FormulaBox*, 2>{&n.child, nullptr}; },
            [](formula::Always& n) { return std::array<FormulaBox*, 2>{&n.child, nullptr}; },
            [](auto&) { return std::array<FormulaBox*, 2>{nullptr, nullptr}; },
        },
        f.node);
}

std::array<const FormulaDefinition*, 2> children(const FormulaDefinition& f) {
    // The cast only lets the one slot table serve const trees; the slots are read here, never
    // written.
    auto slots = child_slots(const_cast<FormulaDefinition&>(f));
    return {slots[0] != nullptr ? slots[0]->get() : nullptr, slots[1] != nullptr ? slots[1]->get() : nullptr};
}

// The node with its scalar fields and without children.
FormulaDefinition shallow_copy(const FormulaDefinition& f) {
    // Leaves are copied whole; Until, Eventually and Always keep their interval; all child boxes
    // are left empty for clone_formula to fill.
    return std::visit(
        Overloaded{
            [](const formula::And&) -> FormulaDefinition { return formula::And{}; },
            [](const formula::Or&) -> FormulaDefinition { return formula::Or{}; },
            [](const formula::Implies&) -> FormulaDefinition { return formula::Implies{}; },
            [](const formula::Not&) -> FormulaDefinition { return formula::Not{}; },
            [](const formula::Until& n) -> FormulaDefinition { return formula::Until{{}, {}, n.interval}; },
            [](const formula::Eventually& n) -> FormulaDefinition { return formula::Eventually{{}, n.interval}; },
            [](const formula::Always& n) -> FormulaDefinition { return formula::Always{{}, n.interval}; },
            [](const auto& leaf) -> FormulaDefinition { return leaf; },
        },
        f.node);
}

}  // namespace

FormulaDefinition clone_formula(const FormulaDefinition& formula) {
    FormulaDefinition root = shallow_copy(formula);
    // (source child, destination slot) pairs; the left child is copied first.
    std::vector<std::pair<const FormulaDefinition*, FormulaBox*>> pending;
    // Slots point into nodes that are already copied, and are used before the loop ends, so they
    // remain valid.
    auto schedule = [&pending](const FormulaDefinition& source, FormulaDefinition& copy) {
        auto from = children(source);
        auto to = child_slots(copy);
        for (int i = 1; i >= 0; --i) {
            if (from[static_cast<std::size_t>(i)] != nullptr) {
                pending.emplace_back(from[static_cast<std::size_t>(i)], to[static_cast<std::size_t>(i)]);
            }
        }
    };
    schedule(formula, root);
    // Each popped pair gets a fresh node in its slot, and that node's children are then scheduled.
    // For And(a, Not(b)) the pending list holds Not then a. So a is copied first, then Not, which
    // schedules b, and then b.
    while (!pending.empty()) {
        auto [source, slot] = pending.back();
        pending.pop_back();
        *slot = std::make_unique<FormulaDefinition>(shallow_copy(*source));
        schedule(*source, **slot);
    }
    return root;
}

// The deep copy comes from clone_formula, so copying a deep tree never recurses.
FormulaDefinition::FormulaDefinition(const FormulaDefinition& other) : FormulaDefinition(clone_formula(other)) {}

FormulaDefinition& FormulaDefinition::operator=(const FormulaDefinition& other) {
    if (this != &other) *this = clone_formula(other);
    return *this;
}

// Moving the current tree into old empties this node's boxes, so the variant assignment below
// destroys nothing deep. old then dies through the iterative destructor.
FormulaDefinition& FormulaDefinition::operator=(FormulaDefinition&& other) noexcept {
    if (this != &other) {
        FormulaDefinition old(std::move(*this));  // the old tree goes through the iterative destructor
        node = std::move(other.node);
    }
    return *this;
}

FormulaDefinition::~FormulaDefinition() {
    // Detach the children before they are destroyed, so destruction never
    // recurses more than one level.
    auto own = child_slots(*this);
    // A leaf, or a node whose first box is empty, has nothing to detach.
    if (own[0] == nullptr || !*own[0]) return;
    std::vector<FormulaBox> pending;
    for (int i = 1; i >= 0; --i) {
        if (own[static_cast<std::size_t>(i)] != nullptr && *own[static_cast<std::size_t>(i)]) {
            pending.push_back(std::move(*own[static_cast<std::size_t>(i)]));
        }
    }
    // Each popped box has its children moved out before it dies at the end of the iteration. Its
    // own destructor then finds empty slots and returns at once. For And(Not(x), y), Not is
    // popped, x is moved out, Not dies, and then x and y die childless.
    while (!pending.empty()) {
        FormulaBox box = std::move(pending.back());
        pending.pop_back();
        auto slots = child_slots(*box);
        for (int i = 1; i >= 0; --i) {
            if (slots[static_cast<std::size_t>(i)] != nullptr && *slots[static_cast<std::size_t>(i)]) {
                pending.push_back(std::move(*slots[static_cast<std::size_t>(i)]));
            }
        }
    }  // each box dies childless
}

void formula_display(const FormulaDefinition& formula, std::string& out) {
    // Work items, pushed in reverse of the order they print in: a node, literal
    // text that follows a child, or the " U[a, b] " between an Until's children.
    struct Item {
        const FormulaDefinition* node = nullptr;
        std::string_view text;
        const TimeInterval* until_interval = nullptr;
    };
    auto write_interval = [&out](const TimeInterval& interval) {
        out += '[';
        append_duration_seconds(out, interval.start);
        out += ", ";
        append_duration_seconds(out, interval.end);
        out += ']';
    };
    std::vector<Item> pending{{.node = &formula, .text = {}, .until_interval = nullptr}};
    auto then = [&pending](std::string_view text) { pending.push_back({.node = nullptr, .text = text, .until_interval = nullptr}); };
    auto child = [&pending](const FormulaBox& node) {
        pending.push_back({.node = node.get(), .text = {}, .until_interval = nullptr});
    };
    // The opening parenthesis is written now; then ")", the right child, the middle text and the
    // left child are pushed, so they pop as left, middle, right, ")". And(a, b) prints "(a) ∧
    // (b)".
    auto binary = [&](const FormulaBox& left, std::string_view middle, const FormulaBox& right) {
        out += '(';
        then(")");
        child(right);
        then(middle);
        child(left);
    };
    // Eventually over [1, 2] with body a prints "F[1, 2](a)", with the bounds in seconds.
    auto window = [&](char op, const TimeInterval& interval, const FormulaBox& body) {
        out += op;
        write_interval(interval);
        out += '(';
        then(")");
        child(body);
    };
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        // This marker sits between an Until's children: Until(a, b) prints "(a) U[s, e] (b)". The
        // interval pointer stays valid because the tree is not changed during the walk.
        if (item.until_interval != nullptr) {
            out += ") U";
            write_interval(*item.until_interval);
            out += " (";
            continue;
        }
        if (item.node == nullptr) {
            out += item.text;
            continue;
        }
        std::visit(Overloaded{
                       [&](const formula::GreaterThan& n) {
                           out.append(n.signal.view()).append(" > ");
                           append_shortest_decimal(out, n.threshold);
                       },
                       [&](const formula::LessThan& n) {
                           out.append(n.signal.view()).append(" < ");
                           append_shortest_decimal(out, n.threshold);
                       },
                       [&](const formula::GreaterThanVar& n) {
                           out.append(n.signal.view()).append(" > $").append(n.variable.view());
                       },
                       [&](const formula::LessThanVar& n) {
                           out.append(n.signal.view()).append(" < $").append(n.variable.view());
                       },
                       [&](const formula::True&) { out += "True"; },
                       [&](const formula::False&) { out += "False"; },
                       [&](const formula::And& n) { binary(n.left, ") \u2227 (", n.right); },
                       [&](const formula::Or& n) { binary(n.left, ") v (", n.right); },
                       [&](const formula::Implies& n) { binary(n.left, ") \u2192 (", n.right); },
                       [&](const formula::Not& n) {
                           out += "\u00ac(";
                           then(")");
                           child(n.child);
                       },
                       [&](const formula::Eventually& n) { window('F', n.interval, n.child); },
                       [&](const formula::Always& n) { window('G', n.interval, n.child); },
                       [&](const formula::Until& n) {
                           out += '(';
                           then(")");
                           child(n.right);
                           pending.push_back({.node = nullptr, .text = {}, .until_interval = &n.interval});
                           child(n.left);
                       },
                   },
                   item.node->node);
    }
}

std::string formula_text(const FormulaDefinition& formula) {
    std::string out;
    formula_display(formula, out);
    return out;
}

// Only the signal of each comparison is inserted; the variable of a Var comparison is not, and
// True and False add nothing. The left child is pushed last, so it is visited first.
void formula_signal_identifiers(const FormulaDefinition& formula, NameSet& names) {
    std::vector<const FormulaDefinition*> pending{&formula};
    while (!pending.empty()) {
        const FormulaDefinition* f = pending.back();
        pending.pop_back();
        std::visit(Overloaded{
                       [&](const formula::GreaterThan& n) { names.insert(n.signal); },
                       [&](const formula::LessThan& n) { names.insert(n.signal); },
                       [&](const formula::GreaterThanVar& n) { names.insert(n.signal); },
                       [&](const formula::LessThanVar& n) { names.insert(n.signal); },
                       [&](const auto&) {
                           auto kids = children(*f);
                           if (kids[1] != nullptr) pending.push_back(kids[1]);
                           if (kids[0] != nullptr) pending.push_back(kids[0]);
                       },
                   },
                   f->node);
    }
}

// The root counts as 1, so a lone leaf gives 1 and And(a, Not(b)) gives 3.
std::size_t formula_depth(const FormulaDefinition& formula) {
    std::size_t deepest = 0;
    std::vector<std::pair<const FormulaDefinition*, std::size_t>> pending{{&formula, 1}};
    while (!pending.empty()) {
        auto [f, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const FormulaDefinition* kid : children(*f)) {
            if (kid != nullptr) pending.emplace_back(kid, depth + 1);
        }
    }
    return deepest;
}

}  // namespace wexla
