/*
 * Tests NotOperator, which turns each child output into its negation and appends them after
 * anything already in the output list, in the order the child gave them. The cases cover doubles,
 * robustness intervals and bools. They also check that negating twice matches a plain predicate.
 * The remaining checks cover the swapped decision delays, the depth and signal names kept from the
 * child, the memory estimate, the text form, and cloning and resetting.
 */
#include "operators/memory_figures.hpp"
#include "operators/not_operator.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/test_nodes.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Duration s(std::uint64_t secs) { return Duration::from_secs(secs); }
// One fixed step drives each update of a scripted child; what that child returns is set by its
// script, not by this step's value.
const Step<double> kAnyStep{intern_name("x"), 1.0, Duration::from_secs(1)};

template <typename T>
std::vector<Timed<T>> run(Operator<T>& node) {
    return feed(node, kAnyStep);
}

template <typename T>
std::unique_ptr<Operator<T>> scripted(std::vector<std::pair<Duration, T>> reply) {
    // The script holds a single reply, which the first update returns.
    return std::make_unique<ScriptedNode<T>>(std::deque<typename ScriptedNode<T>::Reply>{std::move(reply)});
}

TEST(NotOperator, NegatesEachChildOutputInOrder) {
    NotOperator<double> number(scripted<double>({{s(1), kNaN}, {s(2), 0.5}, {s(3), -0.0}}));
    // NaN stays NaN after negation, and -0.0 turns into 0.0.
    EXPECT_EQ(run(number), (std::vector<Timed<double>>{{s(1), kNaN}, {s(2), -0.5}, {s(3), 0.0}}));

    NotOperator<RobustnessInterval> interval(scripted<RobustnessInterval>({{s(1), {-1.0, 3.0}}, {s(2), {-kInf, 2.0}}}));
    // An interval {lo, hi} becomes {-hi, -lo}: {-1, 3} gives {-3, 1}, and {-inf, 2} gives {-2,
    // inf}.
    EXPECT_EQ(run(interval), (std::vector<Timed<RobustnessInterval>>{{s(1), {-3.0, 1.0}}, {s(2), {-2.0, kInf}}}));

    NotOperator<bool> truth(scripted<bool>({{s(5), true}, {s(4), false}}));  // the child's order, whatever it is
    EXPECT_EQ(run(truth), (std::vector<Timed<bool>>{{s(5), false}, {s(4), true}}));

    NotOperator<bool> silent(scripted<bool>({}));
    EXPECT_TRUE(run(silent).empty());
}

TEST(NotOperator, LeavesWhatWasAlreadyInTheListAlone) {
    NotOperator<bool> node(scripted<bool>({{s(2), true}}));
    // One output is already in the list; the negated child output must be appended after it.
    std::vector<Step<bool>> out{output_step(true, s(1))};
    node.update(kAnyStep, out);
    EXPECT_EQ(timed(out), (std::vector<Timed<bool>>{{s(1), true}, {s(2), false}}));
}

TEST(NotOperator, NegatingTwiceGivesTheChildsValuesBack) {
    // Each call builds a fresh predicate, so the double negation and the plain predicate keep
    // separate state.
    auto leaf = [] { return std::make_unique<AtomicPredicate<double>>(predicate::GreaterThan{intern_name("x"), 0.0}, true); };
    AtomicPredicate<double> plain(predicate::GreaterThan{intern_name("x"), 0.0}, true);
    NotOperator<double> twice(std::make_unique<NotOperator<double>>(leaf()));
    // The inputs include NaN and a zero crossing, so interpolated points must match as well.
    const std::pair<double, Duration> inputs[] = {{-1.0, s(0)}, {1.0, s(2)}, {kNaN, s(3)}, {0.0, s(4)}, {2.0, s(6)}};
    for (auto [value, t] : inputs) {
        std::vector<Step<double>> a, b;
        plain.update({intern_name("x"), value, t}, a);
        twice.update({intern_name("x"), value, t}, b);
        EXPECT_EQ(timed(a), timed(b)) << value;
    }
}

TEST(NotOperator, SwapsTheDecisionDelaysAndKeepsTheRest) {
    NameSet signals;
    signals.insert(intern_name("x"));
    NotOperator<RobustnessInterval> node(std::make_unique<ScriptedNode<RobustnessInterval>>(
        std::deque<ScriptedNode<RobustnessInterval>::Reply>{}, signals, s(7), std::pair{s(1), s(3)}));
    // Negation swaps the bounds, so the child's upper-bound delay becomes the lower-bound delay
    // here, and the other way round.
    EXPECT_EQ(node.decision_delays(), (std::pair{s(3), s(1)}));
    EXPECT_EQ(node.get_temporal_depth(), s(7));
    EXPECT_EQ(sorted_names(node.get_signal_identifiers()), (std::vector<std::string>{"x"}));
    // The estimate is the child's own figure, 1 here, plus kNotOperator.
    EXPECT_EQ(node.memory_estimate(), 1u + MemoryFigures::kNotOperator);

    NotOperator<bool> over_leaf(std::make_unique<AtomicPredicate<bool>>(predicate::GreaterThan{intern_name("x"), 1.0}, false));
    std::string text;
    over_leaf.fmt(text);
    EXPECT_EQ(text, "¬(x > 1)");
    EXPECT_EQ(over_leaf.memory_estimate(), MemoryFigures::kAtomicPredicate + MemoryFigures::kNotOperator);
}

TEST(NotOperator, ClonesAndResetsItsChild) {
    NotOperator<bool> node(std::make_unique<AtomicPredicate<bool>>(predicate::GreaterThan{intern_name("x"), 0.0}, true));
    std::vector<Step<bool>> out;
    node.update({intern_name("x"), -1.0, s(0)}, out);
    std::unique_ptr<Operator<bool>> copy = node.clone_box();
    node.reset();

    // The copy kept the previous sample and interpolates; the reset original does not.
    std::vector<Step<bool>> from_copy, from_original;
    copy->update({intern_name("x"), 1.0, s(2)}, from_copy);
    node.update({intern_name("x"), 1.0, s(2)}, from_original);
    // The copy still holds x = -1 from 0 s, so it also reports a point just after 1 s, where the
    // line to x = 1 crosses zero. The reset original has no earlier sample and reports only 2 s.
    EXPECT_EQ(timed(from_copy), (std::vector<Timed<bool>>{{{1, 1}, false}, {s(2), false}}));
    EXPECT_EQ(timed(from_original), (std::vector<Timed<bool>>{{s(2), false}}));
}

}  // namespace
}  // namespace wexla
