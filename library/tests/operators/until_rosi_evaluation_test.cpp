#include "operators/until/until_operator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/seconds.hpp"
#include "operators/test_nodes.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using I = RobustnessInterval;

template <typename T>
using Rosi = UntilOperator<T, EvaluationMode::Rosi>;

template <typename T>
std::unique_ptr<Rosi<T>> until_over_x_and_y(TimeInterval interval) {
    auto node = std::make_unique<Rosi<T>>(interval, gt<T>("x", 0), gt<T>("y", 0));
    node->get_signal_identifiers();
    return node;
}

// (x > 0) U[0, 1] (y > 0) with x = 1 at 0 s, y = -1 at 0 s, x = 1 at 1 s,
// y = 2 at 1 s: provisional intervals for every time that can be evaluated,
// a final one once both operands have settled the window.
TEST(UntilRosi, ReturnsEveryEvaluableTimeAndRetiresTheCompleteOnes) {
    auto node = until_over_x_and_y<I>(window(0, 1));
    struct Case {
        Step<double> input;
        std::vector<Timed<I>> expected;
    };
    const Case cases[] = {
        {sample("x", 1, 0), {}},  // the right cache is empty; 0 s stays pending
        {sample("y", -1, 0), {{at(0), {-1, 1}}}},
        {sample("x", 1, 1), {{at(0), {-1, 1}}, {at(1), {-kInf, 1}}}},
        {sample("y", 2, 1), {{at(0), {1, 1}}, {at(1), {1, 1}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(feed(*node, c.input), c.expected)
            << c.input.signal.view() << " at " << debug_duration(c.input.timestamp);
    }
    EXPECT_EQ(node->record().last_final_time, at(0));
    ASSERT_EQ(node->record().pending_times.size(), 1u);
    EXPECT_EQ(node->record().pending_times.front(), at(1));
}

// Steps of different signals come in arrival order whatever their times:
// after y = 2 at 1 s, a step x = 1 at 0.5 s still lets the window of 0 s
// meet psi's sample at 1 s (phi known up to 0.5 s only: its upper bound,
// 1), instead of stopping at the step's time and taking psi's -1 as all
// the window holds.
TEST(UntilRosi, CandidatesReachAsFarAsTheChildrenHaveReported) {
    auto node = until_over_x_and_y<I>(window(0, 1));
    feed(*node, sample("x", 1, 0));
    feed(*node, sample("y", -1, 0));
    feed(*node, sample("y", 2, 1));
    EXPECT_EQ(feed(*node, sample("x", 1, 0.5)), (std::vector<Timed<I>>{{at(0), {-1, 1}}, {at(0.5), {-1, 1}}}));
    EXPECT_EQ(feed(*node, sample("x", 1, 1)), (std::vector<Timed<I>>{{at(0), {1, 1}}, {at(0.5), {1, 1}}, {at(1), {1, 1}}}));
}

// phi of depth 3 with delays (0, 0) still revises its outputs up to 3 s
// behind its latest one: the window of 0 s is complete only once phi has
// reported 4 s. Retired after the first update, it would have kept
// (1, 3) for good, since phi's revision at 1 s reschedules nothing final.
TEST(UntilRosi, AWindowIsCompleteOnlyWhereTheChildrenNoLongerRevise) {
    Rosi<I> node(window(0, 1),
                 scripted_interval(
                     {{{at(0), {5, 5}}, {at(1), {1, 6}}, {at(2), {5, 5}}}, {{at(1), {4, 4}}}, {{at(4), {5, 5}}}}, {}, at(3)),
                 scripted_interval({{{at(0), {0, 0}}, {at(1), {3, 3}}, {at(2), {3, 3}}}, {}, {{at(4), {3, 3}}}}));
    const Step<double> step = sample("x", 0, 4);
    EXPECT_EQ(feed(node, step)[0], (Timed<I>{at(0), {-kInf, 3}}));
    EXPECT_EQ(node.record().last_final_time, std::nullopt);
    EXPECT_EQ(feed(node, step)[0], (Timed<I>{at(0), {-kInf, 3}}));
    EXPECT_EQ(feed(node, step)[0], (Timed<I>{at(0), {3, 3}}));
    EXPECT_EQ(node.record().last_final_time, at(0));
}

// An operand sample's value at t: as it is at its own time and up to the
// bound; beyond, each bound only once the child has reached t + its delay.
TEST(UntilRosi, OperandValueAtWidensBeyondTheBound) {
    const Step<I> s = output_step(I{1, 2}, at(10));
    struct Case {
        double t, bound;
        std::pair<Duration, Duration> delays;
        double latest;
        I expected;
    };
    const Case cases[] = {
        {10, 0, {at(50), at(50)}, 10, {1, 2}},  // the sample's own time
        {14, 14, {at(50), at(50)}, 20, {1, 2}},  // up to the bound
        {14, 12, {at(2), at(5)}, 20, {1, 2}},
        {14, 12, {at(2), at(5)}, 18, {1, kInf}},
        {14, 12, {at(5), at(2)}, 18, {-kInf, 2}},
        {14, 12, {at(5), at(5)}, 18, {-kInf, kInf}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same_value(value_at(s, at(c.t), OperandReach{at(c.latest), at(c.bound), c.delays}), c.expected))
            << c.t;
    }
    const Step<I> nan_upper = output_step(I{1, kNaN}, at(10));
    EXPECT_TRUE(
        same_value(value_at(nan_upper, at(14), OperandReach{at(18), at(12), {at(5), at(2)}}), I{-kInf, kInf}));
    // bool: a held true counts only while its lower bound is final.
    const Step<bool> truth = output_step(true, at(10));
    EXPECT_TRUE(value_at(truth, at(14), OperandReach{at(18), at(12), {at(2), at(9)}}));
    EXPECT_FALSE(value_at(truth, at(14), OperandReach{at(18), at(12), {at(5), at(0)}}));
}

// psi known up to 1 s, phi up to 3 s and falling at 2 s: instants in (1 s,
// 2 s) could still meet a psi as high as phi's running value there, so an
// incomplete window's upper bound is phi's running value where psi stops
// being known, not after phi's later fall.
TEST(UntilRosi, AnIncompleteWindowReachesPhisRunningValueWherePsiStopsBeingKnown) {
    Rosi<I> node(window(0, 3), scripted_interval({{{at(0), {3, 3}}, {at(2), {-1, -1}}, {at(3), {-1, -1}}}}),
                 scripted_interval({{{at(0), {-5, -5}}, {at(1), {-4, -4}}}}));
    EXPECT_EQ(feed(node, sample("x", 0, 3))[0], (Timed<I>{at(0), {-4, 3}}));
}

// psi settled only at 0 s, with an upper delay of 2 s: between its samples
// it may still report values as high as phi's running value, which is 3
// until phi falls at 2 s. The widening takes phi's running value where psi
// stops being final, not where psi's latest sample is.
TEST(UntilRosi, AnIncompleteWindowReachesPhisRunningValueWherePsiStopsBeingFinal) {
    Rosi<I> node(window(0, 3), scripted_interval({{{at(0), {3, 3}}, {at(2), {-1, -1}}, {at(3), {-1, -1}}}}),
                 scripted_interval({{{at(0), {-5, -5}}, {at(3), {-4, -3}}}}, {at(0), at(2)}));
    EXPECT_EQ(feed(node, sample("x", 0, 3))[0], (Timed<I>{at(0), {-4, 3}}));
}

// The stops: a pending time without a phi sample holding at it, or whose
// window starts after the input step, ends the evaluation; an incomplete
// window does not.
TEST(UntilRosi, StopsAtTimesThatCannotBeEvaluated) {
    auto node = until_over_x_and_y<I>(window(2, 3));
    feed(*node, sample("x", 1, 0));
    feed(*node, sample("y", 1, 0));
    // Window start 2 s is beyond the step at 1 s: no candidate instant.
    EXPECT_TRUE(feed(*node, sample("x", 1, 1)).empty());
    // At 2.5 s the windows of 0 s and of 0.5 s (t - start of the new x
    // sample) have candidates; that of 1 s (starting at 3 s) has none, and
    // 2.5 s after it waits as well.
    EXPECT_EQ(feed(*node, sample("x", -1, 2.5)), (std::vector<Timed<I>>{{at(0), {-kInf, 1}}, {at(0.5), {-kInf, -1}}}));
    EXPECT_EQ(node->record().pending_times.size(), 4u);
}

TEST(UntilRosi, OverflowingSumsAbort) {
    // window_end + dr1 for an incomplete window.
    Rosi<I> node(window(0, 1), scripted_interval({{{at(0), {1, 1}}}}),
                 scripted_interval({{{at(0), {1, 1}}}}, {at(0), Duration::max()}));
    EXPECT_EQ(abort_text([&] { feed(node, sample("x", 0, 0)); }), "overflow when adding durations");
}

// The unselected value types run the same steps: bool loses a true whose
// lower bound is not final, f64 keeps the held value.
TEST(UntilRosi, OtherValueTypes) {
    auto truth = until_over_x_and_y<bool>(window(0, 1));
    feed(*truth, sample("x", 1, 0));
    EXPECT_EQ(feed(*truth, sample("y", 1, 0)), (std::vector<Timed<bool>>{{at(0), true}}));
    auto number = until_over_x_and_y<double>(window(0, 1));
    feed(*number, sample("x", 1, 0));
    EXPECT_EQ(feed(*number, sample("y", -1, 0)), (std::vector<Timed<double>>{{at(0), 1.0}}));
}

}  // namespace
}  // namespace wexla
