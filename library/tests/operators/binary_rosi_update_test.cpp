#include "operators/and_or/binary_operator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/test_nodes.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

// The operand's value at t from the side's marks and its child's depth;
// missing while the child has not reported.
template <OutputValueType T>
std::optional<T> operand_value_at(const OperandMarks& marks, std::pair<Duration, Duration> delays, Duration depth,
                                  const Step<T>* current, Duration t) {
    if (!marks.latest) return std::nullopt;
    return operand_value_at(reach_of(marks, delays, depth), current, t);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using I = RobustnessInterval;

Duration s(std::uint64_t secs) { return Duration::from_secs(secs); }

template <typename T, BinaryKind K>
using Rosi = BinaryOperator<T, K, EvaluationMode::Rosi>;
constexpr BinaryKind kAnd = BinaryKind::And;
constexpr BinaryKind kOr = BinaryKind::Or;

// (x > 0) ∧ (y > 0) with x = 1 at 0 s, y = 2 at 1 s, x = -1 at 2 s, y = 3 at
// 3 s: each call returns every cached time up to both_known_until again.
TEST(BinaryRosi, AndOfTwoComparisonsReturnsEveryTimeUpToWhatBothReported) {
    Rosi<I, kAnd> node(gt<I>("x", 0.0), gt<I>("y", 0.0));
    node.get_signal_identifiers();
    struct Case {
        Step<double> input;
        std::vector<Timed<I>> expected;
    };
    const Case cases[] = {
        {sample("x", 1, s(0)), {}},  // the right operand has no sample
        {sample("y", 2, s(1)), {}},  // both_known_until 0 s: the right operand has none there
        {sample("x", -1, s(2)), {{s(1), {1, 1}}}},
        {sample("y", 3, s(3)), {{s(1), {1, 1}}, {s(2), {-1, -1}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(feed(node, c.input), c.expected) << debug_duration(c.input.timestamp);
    EXPECT_EQ(node.record().last_emitted, s(1));
}

// The value of one operand at a candidate time: exact at the sample's own
// time and up to the settled mark; beyond, a bound stays only once the child
// has reached t + its delay for that bound.
TEST(BinaryRosi, OperandValueAtWidensHeldValuesByTheChildsDelays) {
    const Step<I> held = output_step(I{1, 2}, s(10));
    // A child of depth 0: it revises nothing beyond its delays.
    const Duration flat = Duration::zero();
    struct Case {
        std::optional<Duration> latest, settled;
        std::pair<Duration, Duration> delays;
        Duration t;
        std::optional<I> expected;
    };
    const Case cases[] = {
        {s(20), std::nullopt, {s(2), s(5)}, s(10), I{1, 2}},     // at the sample's own time
        {s(20), s(14), {s(2), s(6)}, s(14), I{1, 2}},            // up to the settled mark
        {s(20), s(14), {s(9), s(9)}, s(14), I{-kInf, kInf}},     // not beyond what the delays allow
        {s(20), s(13), {s(2), s(5)}, s(14), I{1, 2}},            // both bounds final by 20 s
        {s(18), s(13), {s(2), s(5)}, s(14), I{1, kInf}},         // 14 + 5 is later than 18
        {s(15), s(13), {s(2), s(5)}, s(14), I{-kInf, kInf}},     // neither bound final
        {s(18), s(13), {s(5), s(2)}, s(14), I{-kInf, 2}},        // only the upper bound
        {s(12), std::nullopt, {}, s(14), std::nullopt},          // beyond the side's latest
        {std::nullopt, std::nullopt, {}, s(10), std::nullopt},   // the child has not reported
    };
    for (const Case& c : cases) {
        const std::optional<I> v = operand_value_at<I>({c.latest, c.settled}, c.delays, flat, &held, c.t);
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << debug_duration(c.t);
        if (v) {
            EXPECT_TRUE(same_value(*v, *c.expected)) << debug_duration(c.t);
        }
    }
    // Before the walk reaches a sample, and past a sample's validity.
    EXPECT_EQ(operand_value_at<I>({s(20), s(20)}, {}, flat, nullptr, s(10)), std::nullopt);
    const Step<I> ended{kOutputSignal, {1, 2}, s(10), s(12)};
    EXPECT_EQ(operand_value_at<I>({s(20), s(20)}, {}, flat, &ended, s(12)), std::nullopt);

    // A NaN bound kept on its own widens too; kept together with the other
    // bound it stays.
    const Step<I> half_nan = output_step(I{kNaN, 2}, s(10));
    EXPECT_TRUE(
        same_value(*operand_value_at<I>({s(18), std::nullopt}, {s(2), s(9)}, flat, &half_nan, s(14)), I{-kInf, kInf}));
    EXPECT_TRUE(same_value(*operand_value_at<I>({s(18), std::nullopt}, {s(9), s(2)}, flat, &half_nan, s(14)), I{-kInf, 2}));
    EXPECT_TRUE(same_value(*operand_value_at<I>({s(18), std::nullopt}, {}, flat, &half_nan, s(14)), I{kNaN, 2}));

    // The unselected value types: bool keeps a true only with a final lower
    // bound, f64 becomes NaN with neither bound final.
    const Step<bool> truth = output_step(true, s(10));
    EXPECT_EQ(operand_value_at<bool>({s(18), std::nullopt}, {s(2), s(0)}, flat, &truth, s(14)), true);
    EXPECT_EQ(operand_value_at<bool>({s(18), std::nullopt}, {s(5), s(0)}, flat, &truth, s(14)), false);
    const Step<double> number = output_step(1.5, s(10));
    EXPECT_EQ(operand_value_at<double>({s(18), std::nullopt}, {s(9), s(2)}, flat, &number, s(14)), 1.5);
    EXPECT_TRUE(std::isnan(*operand_value_at<double>({s(18), std::nullopt}, {s(9), s(9)}, flat, &number, s(14))));
}

// Child outputs at exactly last_emitted replace the cached sample there; an
// earlier one is not cached, but its settled value still moves the mark.
// Held values beyond the settled mark are widened by the child's delays. (A
// left depth of 10 s keeps pruning out of the way.)
TEST(BinaryRosi, CachingFromTheLastEmittedTimeAndWideningByDelays) {
    Rosi<I, kOr> node(scripted_interval({{{s(1), {0, 3}}, {s(2), {0, 3}}},
                                {{s(2), {1, 1}}, {s(3), {0, 4}}, {s(6), {0, 9}}},
                                {{s(1), {5, 5}}}},
                               {s(0), s(3)}, s(10)),
                      scripted_interval({{{s(1), {-1, -1}}, {s(3), {-1, -1}}}, {{s(4), {-2, -2}}}, {}}));
    const Step<double> step = sample("x", 0, s(0));
    EXPECT_EQ(feed(node, step), (std::vector<Timed<I>>{{s(1), {0, 3}}, {s(2), {0, 3}}}));
    EXPECT_EQ(node.record().last_emitted, s(1));
    // At 4 s the left holds (0, 4) from 3 s beyond its settled mark (2 s):
    // 4 + 0 is not later than its latest (6 s), 4 + 3 is.
    EXPECT_EQ(feed(node, step),
              (std::vector<Timed<I>>{{s(1), {0, 3}}, {s(2), {1, 1}}, {s(3), {0, 4}}, {s(4), {0, kInf}}}));
    EXPECT_EQ(node.record().left.marks.settled, s(2));
    EXPECT_EQ(node.record().last_emitted, s(1));
    // 1 s is not earlier than last_emitted: the settled (5, 5) replaces it.
    EXPECT_EQ(feed(node, step),
              (std::vector<Timed<I>>{{s(1), {5, 5}}, {s(2), {1, 1}}, {s(3), {0, 4}}, {s(4), {0, kInf}}}));
    EXPECT_EQ(node.record().left.marks.settled, s(2));
}

TEST(BinaryRosi, AnOutputEarlierThanTheLastEmittedIsNotCachedButSettles) {
    Rosi<I, kAnd> node(scripted_interval({{{s(2), {0, 3}}, {s(3), {0, 3}}}, {{s(1), {7, 7}}}}, {}, s(10)),
                       scripted_interval({{{s(2), {1, 1}}, {s(3), {1, 1}}}, {}}));
    const Step<double> step = sample("x", 0, s(0));
    EXPECT_EQ(feed(node, step), (std::vector<Timed<I>>{{s(2), {0, 1}}, {s(3), {0, 1}}}));
    EXPECT_EQ(feed(node, step), (std::vector<Timed<I>>{{s(2), {0, 1}}, {s(3), {0, 1}}}));
    EXPECT_EQ(node.record().left.cache.front().timestamp, s(2));
    EXPECT_EQ(node.record().left.marks.settled, s(1));
}

// One child that never reports: nothing comes out, and pruning still keeps
// the other cache to the last `depth` (zero here: protect is zero, so the
// sample holding there and everything after it stay).
TEST(BinaryRosi, NothingWhileOneChildHasNotReported) {
    Rosi<I, kAnd> node(gt<I>("x", 0.0), gt<I>("y", 0.0));
    node.get_signal_identifiers();
    for (std::uint64_t t = 0; t < 3; ++t) EXPECT_TRUE(feed(node, sample("x", 1, s(t))).empty());
    EXPECT_EQ(node.record().left.cache.size(), 3u);
    EXPECT_EQ(node.record().last_emitted, std::nullopt);
    // Both report the same timestamp: one output for it.
    Rosi<I, kAnd> same_time(gt<I>("x", 0.0), gt<I>("y", 0.0));
    same_time.get_signal_identifiers();
    feed(same_time, sample("x", 1, s(4)));
    EXPECT_EQ(feed(same_time, sample("y", 3, s(4))), (std::vector<Timed<I>>{{s(4), {1, 1}}}));
}

TEST(BinaryRosi, OverflowingWideningAborts) {
    // At 2 s the left value is held from 1 s: 2 s plus its delay overflows.
    Rosi<I, kAnd> node(scripted_interval({{{s(1), {0, 3}}}, {{s(3), {0, 3}}}}, {Duration::max(), Duration::zero()}),
                       scripted_interval({{{s(1), {1, 1}}}, {{s(2), {1, 1}}}}));
    const Step<double> step = sample("x", 0, s(0));
    EXPECT_EQ(abort_text([&] { feed(node, step); }), "(no abort)");
    EXPECT_EQ(abort_text([&] { feed(node, step); }), "overflow when adding durations");
}

// A child so deep that its depth plus its delay passes the largest
// duration: its revision reach saturates (none of its outputs becomes final)
// rather than aborting an update whose own sums all fit.
TEST(BinaryRosi, RevisionReachPastTheLargestDurationSaturates) {
    Rosi<I, kAnd> node(scripted_interval({{{s(1), {1, 1}}}, {{s(2), {1, 1}}}}, {s(1), s(1)}, Duration::max()),
                       scripted_interval({{{s(1), {2, 2}}}, {{s(2), {2, 2}}}}));
    const Step<double> step = sample("x", 0, s(0));
    EXPECT_EQ(abort_text([&] {
                  feed(node, step);
                  feed(node, step);
              }),
              "(no abort)");
}

}  // namespace
}  // namespace wexla
