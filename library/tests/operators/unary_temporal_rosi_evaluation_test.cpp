#include "operators/eventually_always/unary_temporal_operator.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/eventually_always/unary_temporal_policy.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/seconds.hpp"
#include "operators/test_nodes.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
using I = RobustnessInterval;
using F = EventuallyPolicy;
using G = AlwaysPolicy;

template <typename T, typename Kind>
using Rosi = UnaryTemporalOperator<T, EvaluationMode::Rosi, Kind>;

template <typename T>
std::unique_ptr<Operator<T>> above_zero() {
    return std::make_unique<AtomicPredicate<T>>(predicate::GreaterThan{intern_name("x"), 0.0}, false);
}

Step<double> x_at(double value, double seconds) { return {intern_name("x"), value, at(seconds)}; }

using Updates = std::vector<std::vector<Timed<I>>>;

// F[0, 2] and G[0, 2] over x > 0 (settled outputs, delays (0, 0)) with x = 1,
// -1, -1 at 0, 1, 2 s: every pending time comes back on every update until
// its window is complete; an incomplete window keeps Eventually's lower and
// Always' upper bound and opens the other side.
TEST(UnaryTemporalRosi, EveryPendingTimeIsReturnedUntilItsWindowIsComplete) {
    const Step<double> inputs[] = {x_at(1, 0), x_at(-1, 1), x_at(-1, 2)};
    const Updates eventually = {
        {{at(0), {1, kInf}}},
        {{at(0), {1, kInf}}, {at(1), {-1, kInf}}},
        {{at(0), {1, 1}}, {at(1), {-1, kInf}}, {at(2), {-1, kInf}}},
    };
    const Updates always = {
        {{at(0), {-kInf, 1}}},
        {{at(0), {-kInf, -1}}, {at(1), {-kInf, -1}}},
        {{at(0), {-1, -1}}, {at(1), {-kInf, -1}}, {at(2), {-kInf, -1}}},
    };
    Rosi<I, F> f(window(0, 2), above_zero<I>());
    Rosi<I, G> g(window(0, 2), above_zero<I>());
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        EXPECT_EQ(feed(f, inputs[i]), eventually[i]) << "update " << i;
        EXPECT_EQ(feed(g, inputs[i]), always[i]) << "update " << i;
    }
    // 0 s is retired; the others stay pending.
    EXPECT_EQ(f.record().last_final_time, at(0));
    EXPECT_EQ(f.record().pending_times.size(), 2u);
    EXPECT_EQ(g.record().pending_times.front(), at(1));
}

// A complete window with no sample inside and nothing held at its start
// (start after end, so the window holds no instant): the empty fold.
TEST(UnaryTemporalRosi, AnEmptyCompleteWindowGivesTheNeutralValue) {
    const std::deque<IntervalReply> script = {{{at(0), {1, 1}}, {at(1.5), {2, 2}}}};
    Rosi<I, F> f(window(3, 1), scripted_interval(script));
    Rosi<I, G> g(window(3, 1), scripted_interval(script));
    const Step<double> step = x_at(0, 0);
    EXPECT_EQ(feed(f, step), (std::vector<Timed<I>>{
                                 {at(0), {-kInf, -kInf}}, {at(0.5), {-kInf, -kInf}}, {at(1.5), {-kInf, kInf}}}));
    EXPECT_EQ(feed(g, step), (std::vector<Timed<I>>{
                                 {at(0), {kInf, kInf}}, {at(0.5), {kInf, kInf}}, {at(1.5), {-kInf, kInf}}}));
}

// A child that has not settled: the pass before intake returns a pending
// time earlier than its limit, and the pass after intake returns it again.
// Held values are widened by the child's delays; the sample's own interval
// counts as it is.
TEST(UnaryTemporalRosi, BothPassesReturnAnIncompleteTime) {
    Rosi<I, F> node(window(0, 1), scripted_interval({{{at(0), {1, 2}}}, {{at(5), {3, 4}}}}));
    const Step<double> step = x_at(0, 0);
    EXPECT_EQ(feed(node, step), (std::vector<Timed<I>>{{at(0), {1, kInf}}}));
    // Before intake the child has reached 5 s, beyond the window end: its
    // bounds there are final, though not settled.
    EXPECT_EQ(feed(node, step),
              (std::vector<Timed<I>>{{at(0), {1, 2}}, {at(0), {1, 2}}, {at(4), {3, 4}}, {at(5), {3, kInf}}}));
    EXPECT_EQ(node.record().pending_times.size(), 3u);

    // The same with delays (0, 3) for the child: an upper bound at x is
    // final only once the child has reached x + 3.
    Rosi<I, F> slow(window(0, 1), scripted_interval({{{at(0), {1, 2}}}, {{at(5), {3, 4}}}}, {at(0), at(3)}));
    feed(slow, step);
    EXPECT_EQ(feed(slow, step),
              (std::vector<Timed<I>>{{at(0), {1, 2}}, {at(0), {1, 2}}, {at(4), {3, kInf}}, {at(5), {3, kInf}}}));
}

// The child's outputs of the interval semantics come again for earlier
// times: the wedge is not popped, so a time returned again finds its
// neighbours, and no retired time is scheduled anew.
TEST(UnaryTemporalRosi, ReturnedAgainChildOutputsKeepEveryWindowSample) {
    Rosi<I, G> node(window(0, 0.5),
                    scripted_interval({{{at(0), {2, 2}}, {at(0.25), {-1, -1}}, {at(0.5), {2, 2}}},
                              {{at(0.5), {2, 2}}, {at(0.75), {-kInf, -1.5}}},
                              {{at(0.5), {2, 2}}, {at(0.75), {-kInf, -1.5}}}}));
    const Step<double> step = x_at(0, 0);
    EXPECT_EQ(feed(node, step)[0], (Timed<I>{at(0), {-1, -1}}));
    feed(node, step);
    EXPECT_EQ(node.record().operand.cache.size(), 4u);
    EXPECT_EQ(feed(node, step), (std::vector<Timed<I>>{
                                    {at(0.25), {-kInf, -1.5}}, {at(0.5), {-kInf, -1.5}}, {at(0.75), {-kInf, -1.5}}}));
    EXPECT_EQ(node.record().last_final_time, at(0));
}

// A child of depth 3 whose delays are (0, 0) still revises its outputs up
// to 3 s behind its latest one: a window counts as complete only that far
// behind it, even though the child has settled later outputs. Retired at
// once, time 0 would have kept (1, 5) for good, since the revision at 1 s
// lands at a cached time and schedules nothing.
TEST(UnaryTemporalRosi, AWindowIsCompleteOnlyWhereTheChildNoLongerRevises) {
    Rosi<I, F> node(window(0, 1), scripted_interval({{{at(0), {1, 1}}, {at(1), {0, 5}}, {at(2), {0, 0}}},
                                                     {{at(1), {3, 3}}},
                                                     {{at(4), {0, 0}}}},
                                                    {}, at(3)));
    const Step<double> step = x_at(0, 0);
    EXPECT_EQ(feed(node, step)[0], (Timed<I>{at(0), {1, 5}}));
    EXPECT_EQ(node.record().last_final_time, std::nullopt);
    EXPECT_EQ(feed(node, step)[0], (Timed<I>{at(0), {3, 3}}));
    EXPECT_EQ(node.record().last_final_time, std::nullopt);
    feed(node, step);  // the child's latest is 4 s: 0 s is final now
    EXPECT_EQ(node.record().last_final_time, at(0));
}

TEST(UnaryTemporalRosi, OverflowingWindowEndsAbort) {
    Rosi<I, F> node({Duration::zero(), Duration::max()}, above_zero<I>());
    EXPECT_EQ(abort_text([&] { feed(node, x_at(1, 1)); }), "overflow when adding durations");
    // tb + d1 for an incomplete window.
    Rosi<I, F> delayed(window(0, 1), scripted_interval({{{at(0), {1, 2}}}}, {at(0), Duration::max()}));
    EXPECT_EQ(abort_text([&] { feed(delayed, x_at(0, 0)); }), "overflow when adding durations");
}

// The unselected value types follow the same rules: bool keeps a true of an
// Eventually window only while its lower bound is final; f64 keeps the value
// while either bound is.
TEST(UnaryTemporalRosi, OtherValueTypes) {
    Rosi<bool, F> truth(window(0, 2), above_zero<bool>());
    EXPECT_EQ(feed(truth, x_at(1, 0)), (std::vector<Timed<bool>>{{at(0), true}}));
    Rosi<bool, G> always(window(0, 2), above_zero<bool>());
    EXPECT_EQ(feed(always, x_at(1, 0)), (std::vector<Timed<bool>>{{at(0), false}}));
    Rosi<double, F> number(window(0, 2), above_zero<double>());
    EXPECT_EQ(feed(number, x_at(1, 0)), (std::vector<Timed<double>>{{at(0), 1.0}}));
}

}  // namespace
}  // namespace wexla
