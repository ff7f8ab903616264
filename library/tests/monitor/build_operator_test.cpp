/*
 * Builds operator trees from parsed formula text with build_operator and checks what the builder
 * chooses. The checks cover the node classes for each semantics and evaluation mode, the temporal
 * depth, the printed form, the per-child signal routing sets, whether comparisons interpolate, and
 * how variable comparisons hold the shared context. Formulas go through parsed, then tree, which
 * passes the semantics, a variables context and the linear flag. Nodes are reached by dynamic_cast
 * on the concrete class templates and their record(). Random formulas are checked against the
 * formula printer, and a depth too large for Duration is shown to abort with a FatalError.
 */
#include "monitor/build_operator.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/formula_definition.hpp"
#include "monitor/random_formula.hpp"
#include "operators/and_or/binary_operator.hpp"
#include "operators/atomic_predicate.hpp"
#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/eventually_always/unary_temporal_policy.hpp"
#include "operators/not_operator.hpp"
#include "operators/until/until_operator.hpp"
#include "parser/formula_parser.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr auto kDelayed = EvaluationMode::Delayed;

// Parses the text and reports it with any failed expectation, so a bad case names its formula.
FormulaDefinition parsed(std::string_view text) {
    auto result = parse_formula_text(text);
    EXPECT_TRUE(result.has_value()) << text;
    return std::move(*result);
}

// Each call without a context gets a fresh one, so trees built here never share variables.
template <OutputValueType T>
std::unique_ptr<Operator<T>> tree(std::string_view text, Semantics semantics = Semantics::DelayedQuantitative,
                                  bool linear = false, VariablesContext variables = new_variables_context()) {
    return build_operator<T>(parsed(text), semantics, variables, linear);
}

// fmt appends the node's notation to the string it is given.
std::string text_of(const Operator<double>& node) {
    std::string out;
    node.fmt(out);
    return out;
}

TEST(EvaluationModeOfSemantics, EagerAndRosiHaveTheirOwnEveryOtherByteIsDelayed) {
    EXPECT_EQ(evaluation_mode(Semantics::RobustnessInterval), EvaluationMode::Rosi);
    EXPECT_EQ(evaluation_mode(Semantics::DelayedQuantitative), EvaluationMode::Delayed);
    EXPECT_EQ(evaluation_mode(Semantics::DelayedQualitative), EvaluationMode::Delayed);
    EXPECT_EQ(evaluation_mode(Semantics::EagerQualitative), EvaluationMode::Eager);
    // A value made by cast that is not one of the four named above also maps to Delayed.
    EXPECT_EQ(evaluation_mode(static_cast<Semantics>(7)), EvaluationMode::Delayed);
}

TEST(BuildOperator, DepthIsTheLargerChildDepthPlusEachTemporalEnd) {
    // Depth is the largest child depth plus each temporal node's interval end. G[2, 5] over F[0,
    // 3] gives 5 + 3 = 8s, the Until gives max(0, 2) + 4 = 6s, the And takes max(3, 0) = 3s, and
    // G[0, 1.5] over F[0, 0.75] gives 2.25s.
    const std::pair<std::string_view, Duration> cases[] = {
        {"G[2, 5](F[0, 3](x > 0))", Duration::from_secs(8)},
        {"x > 0 U[1, 4] G[0, 2](y > 0)", Duration::from_secs(6)},
        {"F[0, 3](x > 0) && y > 0", Duration::from_secs(3)},
        {"!F[1, 7](x > 0)", Duration::from_secs(7)},
        {"x > 0", Duration::zero()},
        {"true", Duration::zero()},
        {"F[0, 0.5](x > 0) -> G[0.25, 1.25](y > 0)", Duration::from_millis(1250)},
        {"G[0, 1.5](F[0, 0.75](x > 0))", Duration::from_millis(2250)},
    };
    // The same depth must come out for the double, bool and interval trees, since depth depends
    // only on the formula.
    for (const auto& [text, depth] : cases) {
        EXPECT_EQ(tree<double>(text)->get_temporal_depth(), depth) << text;
        EXPECT_EQ(tree<bool>(text, Semantics::DelayedQualitative)->get_temporal_depth(), depth) << text;
        EXPECT_EQ(tree<RobustnessInterval>(text)->get_temporal_depth(), depth) << text;
    }
}

// The tree prints as the formula does, but for an implication, which the
// tree holds as an Or over a Not.
TEST(BuildOperator, PrintsTheFormulaWithImplicationAsOrOverNot) {
    // A >= comparison prints as a Not over <, and the constants print as True and False.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"x > 1 -> y < 2", "(¬(x > 1)) v (y < 2)"},
        {"G[0, 5](a > 0 -> F[1, 2](b > 0))", "G[0, 5]((¬(a > 0)) v (F[1, 2](b > 0)))"},
        {"x >= 0.5 && y < $lim", "(¬(x < 0.5)) ∧ (y < $lim)"},
        {"true || !false", "(True) v (¬(False))"},
        {"x > 0 U[0, 2.5] y < 1", "(x > 0) U[0, 2.5] (y < 1)"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text_of(*tree<double>(text)), expected) << text;
}

// Rewrites every implication of a formula as Or over Not.
FormulaDefinition without_implications(FormulaDefinition f) {
    // Branch order matters. Until also has left and right, and Eventually and Always also have a
    // child, so each is matched before the generic branch that would drop its interval.
    return std::visit(
        [](auto& n) -> FormulaDefinition {
            using N = std::decay_t<decltype(n)>;
            // Moves the boxed child out and rewrites it recursively, so the input formula is
            // consumed.
            auto sub = [](FormulaBox& box) { return make_formula(without_implications(std::move(*box))); };
            if constexpr (std::is_same_v<N, formula::Implies>) {
                FormulaBox left = make_formula(formula::Not{sub(n.left)});
                return formula::Or{std::move(left), sub(n.right)};
            } else if constexpr (std::is_same_v<N, formula::Until>) {
                FormulaBox left = sub(n.left);
                return formula::Until{std::move(left), sub(n.right), n.interval};
            } else if constexpr (requires { n.left; }) {
                FormulaBox left = sub(n.left);
                return N{std::move(left), sub(n.right)};
            } else if constexpr (std::is_same_v<N, formula::Eventually> || std::is_same_v<N, formula::Always>) {
                return N{sub(n.child), n.interval};
            } else if constexpr (requires { n.child; }) {
                return N{sub(n.child)};
            } else {
                // Leaves have no children and are moved through unchanged.
                return std::move(n);
            }
        },
        f.node);
}

// The formula's own printer and the tree's printers are separate routes to
// the same notation.
TEST(BuildOperator, RandomTreesPrintAsTheirFormulas) {
    // A fixed seed makes the 300 formulas the same on every run, over signals x, y and z with a
    // 250ms unit.
    RandomFormulas formulas(20240601, {.signals = {"x", "y", "z"}, .unit = Duration::from_millis(250)});
    for (int i = 0; i < 300; ++i) {
        FormulaDefinition f = formulas.next();
        // f is cloned because build_operator takes it by move. The expected text comes from the
        // formula printer after the implications are rewritten, since the tree never holds an
        // implication.
        const std::string expected = formula_text(without_implications(clone_formula(f)));
        EXPECT_EQ(text_of(*build_operator<double>(std::move(f), Semantics::DelayedQuantitative,
                                                  new_variables_context(), false)),
                  expected);
    }
}

TEST(BuildOperator, ImplicationIsAnOrWhoseNotHasTheLeftDepth) {
    auto root = tree<double>("F[0, 3](x > 0) -> G[1, 2](y > 0)");
    auto* node = dynamic_cast<BinaryOperator<double, BinaryKind::Or, kDelayed>*>(root.get());
    ASSERT_NE(node, nullptr);
    auto* negation = dynamic_cast<const NotOperator<double>*>(node->record().left.child.get());
    ASSERT_NE(negation, nullptr);
    // The Not has the depth of F[0, 3], and the Or takes the larger of that 3s and the 2s of G[1,
    // 2].
    EXPECT_EQ(negation->get_temporal_depth(), Duration::from_secs(3));
    EXPECT_EQ(node->get_temporal_depth(), Duration::from_secs(3));
}

TEST(BuildOperator, NodesTakeTheModeOfTheSemanticsAndTheirIntervals) {
    auto root = tree<bool>("G[1, 4](x > 0 && F[0.5, 2](y < 1))", Semantics::DelayedQualitative);
    auto* always = dynamic_cast<UnaryTemporalOperator<bool, kDelayed, AlwaysPolicy>*>(root.get());
    ASSERT_NE(always, nullptr);
    // A freshly built Always keeps its interval and has no pending times, no first timestamp, and
    // no settled mark other than zero.
    EXPECT_EQ(always->record().interval, (TimeInterval{Duration::from_secs(1), Duration::from_secs(4)}));
    EXPECT_EQ(always->record().pending_times.size(), 0u);
    EXPECT_FALSE(always->record().first_timestamp.has_value());
    EXPECT_EQ(always->record().operand.marks.settled.value_or(Duration::zero()), Duration::zero());
}

// Every And, Or (the implication's too), Eventually, Always and Until node of
// an EagerQualitative tree runs the Eager update.
TEST(BuildOperator, EagerQualitativeBuildsEveryNodeInTheEagerMode) {
    constexpr auto kEager = EvaluationMode::Eager;
    using Or = BinaryOperator<bool, BinaryKind::Or, kEager>;
    using And = BinaryOperator<bool, BinaryKind::And, kEager>;
    auto root = tree<bool>("(G[0, 1](x > 0) && F[0, 2](y > 0)) || (x > 0 U[0, 1] y > 0)", Semantics::EagerQualitative);
    const auto* disjunction = dynamic_cast<const Or*>(root.get());
    ASSERT_NE(disjunction, nullptr);
    const auto* conjunction = dynamic_cast<const And*>(disjunction->record().left.child.get());
    ASSERT_NE(conjunction, nullptr);
    EXPECT_NE((dynamic_cast<const UnaryTemporalOperator<bool, kEager, AlwaysPolicy>*>(
                  conjunction->record().left.child.get())),
              nullptr);
    EXPECT_NE((dynamic_cast<const UnaryTemporalOperator<bool, kEager, EventuallyPolicy>*>(
                  conjunction->record().right.child.get())),
              nullptr);
    EXPECT_NE((dynamic_cast<const UntilOperator<bool, kEager>*>(disjunction->record().right.child.get())), nullptr);
    // A bare implication also builds an Eager Or.
    EXPECT_NE(dynamic_cast<const Or*>(tree<bool>("x > 0 -> y > 0", Semantics::EagerQualitative).get()), nullptr);
}

// The interval semantics builds every node kind in the Rosi mode.
TEST(BuildOperator, IntervalSemanticsBuildsTheRosiNodes) {
    using I = RobustnessInterval;
    constexpr auto kRosi = EvaluationMode::Rosi;
    // The left side's depth is G[1, 4] over F[0.5, 2], 4 + 2 = 6s. That exceeds the Until's 1s, so
    // the root's depth is 6s.
    auto root = tree<I>("G[1, 4](x > 0 && F[0.5, 2](y < 1)) -> (x > 0) U[0, 1] (y > 0)", Semantics::RobustnessInterval);
    auto* implies = dynamic_cast<BinaryOperator<I, BinaryKind::Or, kRosi>*>(root.get());
    ASSERT_NE(implies, nullptr);
    auto* negation = dynamic_cast<const NotOperator<I>*>(implies->record().left.child.get());
    ASSERT_NE(negation, nullptr);
    EXPECT_NE((dynamic_cast<const UntilOperator<I, kRosi>*>(implies->record().right.child.get())), nullptr);
    std::string text;
    root->fmt(text);
    EXPECT_EQ(text, "(¬(G[1, 4]((x > 0) ∧ (F[0.5, 2](y < 1))))) v ((x > 0) U[0, 1] (y > 0))");
    EXPECT_EQ(root->get_temporal_depth(), Duration::from_secs(6));
}

TEST(BuildOperator, RoutingSetsAreEmptyUntilTheSignalNamesAreAsked) {
    auto root = tree<double>("x > 0 && (y > 0 || z > 0)");
    using And = BinaryOperator<double, BinaryKind::And, kDelayed>;
    using Or = BinaryOperator<double, BinaryKind::Or, kDelayed>;
    const auto& and_node = dynamic_cast<And&>(*root).record();
    const auto& or_node = dynamic_cast<const Or&>(*and_node.right.child).record();
    // The routing sets are filled only by get_signal_identifiers, so right after the build every
    // child's set is empty.
    EXPECT_TRUE(and_node.left.signals.names().empty());
    EXPECT_TRUE(and_node.right.signals.names().empty());
    EXPECT_TRUE(or_node.left.signals.names().empty());

    // After the call, each child's set holds just the signals of its own subtree: x on the And's
    // left, y and z on its right.
    EXPECT_EQ(sorted_names(root->get_signal_identifiers()), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(sorted_names(and_node.left.signals.names()), (std::vector<std::string>{"x"}));
    EXPECT_EQ(sorted_names(and_node.right.signals.names()), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(sorted_names(or_node.left.signals.names()), (std::vector<std::string>{"y"}));
    EXPECT_EQ(sorted_names(or_node.right.signals.names()), (std::vector<std::string>{"z"}));
}

TEST(BuildOperator, UntilKeepsTheRoutingSetsOfBothOperands) {
    auto root = tree<double>("x > 0 U[0, 1] F[0, 1](y > 0 || z > 0)");
    const auto& until = dynamic_cast<const UntilOperator<double, kDelayed>&>(*root).record();
    // The Until's operand sets are likewise empty until the root is asked for its signals.
    EXPECT_TRUE(until.left.signals.names().empty());
    EXPECT_TRUE(until.right.signals.names().empty());
    EXPECT_EQ(until.interval, (TimeInterval{Duration::zero(), Duration::from_secs(1)}));
    EXPECT_EQ(sorted_names(root->get_signal_identifiers()), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(sorted_names(until.left.signals.names()), (std::vector<std::string>{"x"}));
    EXPECT_EQ(sorted_names(until.right.signals.names()), (std::vector<std::string>{"y", "z"}));
}

// Reads the leaves of a tree of comparisons joined by And.
void collect_leaves(const Operator<double>& node, std::vector<const AtomicPredicate<double>*>& leaves) {
    using And = BinaryOperator<double, BinaryKind::And, kDelayed>;
    // Walks left before right, so leaves come out in the order the formula wrote them. Nodes other
    // than comparisons and And are skipped.
    if (const auto* leaf = dynamic_cast<const AtomicPredicate<double>*>(&node)) {
        leaves.push_back(leaf);
    } else if (const auto* binary = dynamic_cast<const And*>(&node)) {
        collect_leaves(*binary->record().left.child, leaves);
        collect_leaves(*binary->record().right.child, leaves);
    }
}

TEST(BuildOperator, ComparisonsInterpolateWhenLinearButTrueAndFalseNever) {
    for (bool linear : {false, true}) {
        auto root = tree<double>("x > 1 && y < $v && true && false", Semantics::DelayedQuantitative, linear);
        std::vector<const AtomicPredicate<double>*> leaves;
        collect_leaves(*root, leaves);
        ASSERT_EQ(leaves.size(), 4u);
        // Only the two comparisons follow the linear flag; the true and false leaves never
        // interpolate.
        EXPECT_EQ(leaves[0]->linear(), linear);
        EXPECT_EQ(leaves[1]->linear(), linear);
        EXPECT_FALSE(leaves[2]->linear());
        EXPECT_FALSE(leaves[3]->linear());
        for (const auto* leaf : leaves) {
            // No leaf has seen a sample yet, so none has a last time or a last threshold state.
            EXPECT_FALSE(leaf->last_time().has_value());
            EXPECT_FALSE(leaf->last_at_threshold());
        }
    }
}

TEST(BuildOperator, EveryVariableComparisonHoldsTheSharedContext) {
    VariablesContext variables = new_variables_context();
    variables.set("lim", 2.0);
    auto root = tree<double>("x > $lim && x < $lim", Semantics::DelayedQuantitative, false, variables);
    EXPECT_EQ(variables.holder_count(), 3u);  // this handle and one per leaf
    std::vector<const AtomicPredicate<double>*> leaves;
    collect_leaves(*root, leaves);
    ASSERT_EQ(leaves.size(), 2u);
    // Each variable comparison keeps the signal and variable names and its own handle on the
    // caller's context.
    const auto& greater = std::get<predicate::GreaterThanVar>(leaves[0]->kind());
    EXPECT_EQ(greater.signal.view(), "x");
    EXPECT_EQ(greater.variable.view(), "lim");
    EXPECT_TRUE(greater.variables.shares_with(variables));
    EXPECT_TRUE(std::get<predicate::LessThanVar>(leaves[1]->kind()).variables.shares_with(variables));
    // Destroying the tree releases the leaves' handles, leaving the caller's handle as the only
    // holder.
    root.reset();
    EXPECT_EQ(variables.holder_count(), 1u);
}

// The tree's depth as text, or the abort text.
std::string tree_depth_or_abort(FormulaDefinition f) {
    // The builder reports a depth overflow by throwing FatalError, so this returns its message in
    // place of a depth.
    try {
        return debug_duration(
            build_operator<double>(std::move(f), Semantics::DelayedQuantitative, new_variables_context(), false)
                ->get_temporal_depth());
    } catch (const FatalError& e) {
        return e.message();
    }
}

FormulaDefinition eventually(FormulaDefinition child, Duration end) {
    // F[0, end] adds end to its child's depth, so nesting two of these doubles the depth.
    return formula::Eventually{make_formula(std::move(child)), {Duration::zero(), end}};
}

TEST(BuildOperator, ADepthBeyondTheLargestDurationAborts) {
    // 10^19 seconds fits in a Duration once, but two nested windows need 2 x 10^19 seconds, which
    // passes the largest Duration and aborts.
    const Duration huge = Duration::from_secs(10'000'000'000'000'000'000ULL);
    const FormulaDefinition x = formula::GreaterThan{intern_name("x"), 0.0};
    EXPECT_EQ(tree_depth_or_abort(eventually(clone_formula(x), huge)), debug_duration(huge));
    EXPECT_EQ(tree_depth_or_abort(eventually(eventually(clone_formula(x), huge), huge)),
              "overflow when adding durations");
    // The two ends fit together when the nanoseconds do not carry past the
    // largest second.
    const Duration half = {9'223'372'036'854'775'807ULL, 999'999'999};
    // Doubling 9223372036854775807s 999999999ns gives 18446744073709551614s and 1999999998ns. The
    // second carried from the nanoseconds lands exactly on 18446744073709551615s 999999998ns.
    EXPECT_EQ(tree_depth_or_abort(eventually(eventually(clone_formula(x), half), half)),
              debug_duration(Duration{18'446'744'073'709'551'615ULL, 999'999'998}));
}

}  // namespace
}  // namespace wexla
