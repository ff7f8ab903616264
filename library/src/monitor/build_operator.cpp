/*
 * Turns a formula definition into an owned tree of evaluation nodes over one output value type.
 * The evaluation mode is picked once from the semantics and fixed as a template argument of the
 * builder, so every node of the tree has the same mode. TreeBuilder visits the formula's variant
 * node and recurses into each child box through child, which builds the subtree and then empties
 * the box. Comparison leaves get the caller's variables context and the linear flag.
 */
#include "monitor/build_operator.hpp"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "operators/and_or/binary_operator.hpp"
#include "operators/atomic_predicate.hpp"
#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/eventually_always/unary_temporal_policy.hpp"
#include "operators/not_operator.hpp"
#include "operators/until/until_operator.hpp"

namespace wexla {

namespace {

// Builds one tree in mode M, depth first and left before right: a node is
// made once its children are, so it reads their fixed depths. Each formula
// subtree is released as soon as its nodes exist.
template <OutputValueType T, EvaluationMode M>
class TreeBuilder {
    using Node = std::unique_ptr<Operator<T>>;

public:
    // Only a reference to the variables context is kept, so the builder must not outlive it;
    // build_operator creates each builder and uses it within one expression.
    TreeBuilder(const VariablesContext& variables, bool linear) : variables_(variables), linear_(linear) {}

    Node build(FormulaDefinition& formula) {
        // std::visit calls the make overload for whichever alternative formula.node holds; a node
        // type with no matching overload fails to compile.
        return std::visit([&](auto& node) { return make(node); }, formula.node);
    }

private:
    Node child(FormulaBox& box) {
        Node node = build(*box);
        // The reset runs only after build returns; if build throws, the box still holds its
        // subtree.
        box.reset();
        return node;
    }

    // The predicate kind is moved into the leaf, which owns it from then on.
    Node leaf(PredicateKind kind, bool linear) { return std::make_unique<AtomicPredicate<T>>(std::move(kind), linear); }

    Node make(formula::GreaterThan& n) { return leaf(predicate::GreaterThan{n.signal, n.threshold}, linear_); }
    Node make(formula::LessThan& n) { return leaf(predicate::LessThan{n.signal, n.threshold}, linear_); }
    Node make(formula::GreaterThanVar& n) {
        return leaf(predicate::GreaterThanVar{n.signal, n.variable, variables_}, linear_);
    }
    Node make(formula::LessThanVar& n) {
        return leaf(predicate::LessThanVar{n.signal, n.variable, variables_}, linear_);
    }
    // Constants pass false whatever linear_ says, so True and False leaves never interpolate.
    Node make(formula::True&) { return leaf(predicate::True{}, false); }
    Node make(formula::False&) { return leaf(predicate::False{}, false); }

    template <BinaryKind K>
    Node binary(FormulaBox& left_box, FormulaBox& right_box) {
        // Named locals fix the left-then-right order, because the evaluation order of arguments
        // within a single function call is unspecified in C++.
        Node left = child(left_box);
        Node right = child(right_box);
        return std::make_unique<BinaryOperator<T, K, M>>(std::move(left), std::move(right));
    }
    Node make(formula::And& n) { return binary<BinaryKind::And>(n.left, n.right); }
    Node make(formula::Or& n) { return binary<BinaryKind::Or>(n.left, n.right); }

    Node make(formula::Not& n) { return std::make_unique<NotOperator<T>>(child(n.child)); }

    // The left operand is negated as soon as it is built, before the right
    // one is.
    Node make(formula::Implies& n) {
        Node left = std::make_unique<NotOperator<T>>(child(n.left));
        Node right = child(n.right);
        // a -> b is evaluated as (not a) or b, with the Or in the same mode M as the rest of the
        // tree.
        return std::make_unique<BinaryOperator<T, BinaryKind::Or, M>>(std::move(left), std::move(right));
    }

    Node make(formula::Eventually& n) {
        // The interval is passed exactly as the formula gives it; no bounds are checked here.
        return std::make_unique<UnaryTemporalOperator<T, M, EventuallyPolicy>>(n.interval, child(n.child));
    }
    Node make(formula::Always& n) {
        return std::make_unique<UnaryTemporalOperator<T, M, AlwaysPolicy>>(n.interval, child(n.child));
    }

    Node make(formula::Until& n) {
        // As in binary, locals keep the left operand built before the right one.
        Node left = child(n.left);
        Node right = child(n.right);
        return std::make_unique<UntilOperator<T, M>>(n.interval, std::move(left), std::move(right));
    }

    const VariablesContext& variables_;
    bool linear_;
};

}  // namespace

template <OutputValueType T>
std::unique_ptr<Operator<T>> build_operator(FormulaDefinition formula, Semantics semantics,
                                            const VariablesContext& variables, bool linear) {
    // Each case instantiates a different builder, so the mode is a compile-time parameter of every
    // node rather than a runtime flag.
    switch (evaluation_mode(semantics)) {
        case EvaluationMode::Eager: return TreeBuilder<T, EvaluationMode::Eager>(variables, linear).build(formula);
        case EvaluationMode::Rosi: return TreeBuilder<T, EvaluationMode::Rosi>(variables, linear).build(formula);
        // Delayed leaves the switch, so the return below handles it and the function returns a
        // value on every path.
        case EvaluationMode::Delayed: break;
    }
    return TreeBuilder<T, EvaluationMode::Delayed>(variables, linear).build(formula);
}

// Explicit instantiations for the three output types, matching the extern template declarations in
// the header, so no other file instantiates build_operator.
template std::unique_ptr<Operator<bool>> build_operator<bool>(FormulaDefinition, Semantics, const VariablesContext&,
                                                              bool);
template std::unique_ptr<Operator<double>> build_operator<double>(FormulaDefinition, Semantics,
                                                                  const VariablesContext&, bool);
template std::unique_ptr<Operator<RobustnessInterval>> build_operator<RobustnessInterval>(FormulaDefinition,
                                                                                          Semantics,
                                                                                          const VariablesContext&,
                                                                                          bool);

}  // namespace wexla
