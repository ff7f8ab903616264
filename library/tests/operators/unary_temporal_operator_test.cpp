#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/memory_figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/seconds.hpp"
#include "operators/test_nodes.hpp"
#include "ring_buffer/time_queue_contents.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr auto kDelayed = EvaluationMode::Delayed;
constexpr auto kEager = EvaluationMode::Eager;
using F = EventuallyPolicy;
using G = AlwaysPolicy;

template <typename T>
using Script = std::vector<std::vector<std::pair<Duration, T>>>;

template <typename T>
using Verdicts = std::vector<Timed<T>>;

// A script in seconds: one batch of (time, value) child outputs per update.
template <typename T>
Script<T> script_of(const std::vector<std::vector<std::pair<double, T>>>& batches) {
    Script<T> script;
    for (const auto& batch : batches) {
        auto& converted = script.emplace_back();
        for (const auto& [t, v] : batch) converted.emplace_back(at(t), v);
    }
    return script;
}

// The node over a child that replays the script, one batch per update.
template <OutputValueType T, EvaluationMode M, typename Kind>
std::unique_ptr<UnaryTemporalOperator<T, M, Kind>> make_node(TimeInterval interval, const Script<T>& script,
                                                              Duration child_depth = {},
                                                              std::pair<Duration, Duration> child_delays = {}) {
    return std::make_unique<UnaryTemporalOperator<T, M, Kind>>(
        interval, std::make_unique<ScriptedNode<T>>(std::deque<typename ScriptedNode<T>::Reply>(script.begin(), script.end()),
                                                    NameSet{intern_name("x")}, child_depth, child_delays));
}

// x > threshold, the comparison leaf.
template <OutputValueType T>
std::unique_ptr<Operator<T>> above(double threshold, bool linear = false) {
    return std::make_unique<AtomicPredicate<T>>(predicate::GreaterThan{intern_name("x"), threshold}, linear);
}

// One update per sample of x (seconds, value); the verdicts of each.
template <OutputValueType T>
std::vector<Verdicts<T>> feed_x(Operator<T>& node, const std::vector<std::pair<double, double>>& samples) {
    std::vector<Verdicts<T>> out;
    for (const auto& [t, x] : samples) out.push_back(feed(node, sample("x", x, at(t))));
    return out;
}

// One update (the input step itself does not matter to the scripted child).
template <OutputValueType T>
Verdicts<T> step(Operator<T>& node) {
    return feed(node, sample("x", 0.0, Duration::zero()));
}

template <OutputValueType T>
std::vector<Verdicts<T>> run(Operator<T>& node, std::size_t updates) {
    std::vector<Verdicts<T>> out;
    for (std::size_t i = 0; i < updates; ++i) out.push_back(step(node));
    return out;
}

std::vector<Duration> times(std::initializer_list<double> seconds) {
    std::vector<Duration> out;
    for (double s : seconds) out.push_back(at(s));
    return out;
}

// --- The reference: a window folded straight from the child's samples ------

template <typename Kind>
constexpr bool kEventually = std::is_same_v<Kind, EventuallyPolicy>;

template <typename Kind>
bool reference_fold(bool a, bool b) {
    return kEventually<Kind> ? (a || b) : (a && b);
}
template <typename Kind>
double reference_fold(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return kEventually<Kind> ? std::max(a, b) : std::min(a, b);
}

// The verdict for t over the child's whole (ascending) stream: the value the
// latest sample at or before t + start holds there, folded with every sample
// up to t + end; the neutral value when there is nothing.
template <typename Kind, typename T>
T reference_verdict(const std::vector<std::pair<Duration, T>>& samples, Duration t, TimeInterval interval) {
    const Duration ta = t + interval.start;
    const Duration tb = t + interval.end;
    std::optional<T> held;
    std::optional<T> folded;
    for (const auto& [ts, v] : samples) {
        if (ts <= ta) {
            held = v;
        } else if (ts <= tb) {
            folded = folded ? reference_fold<Kind>(*folded, v) : v;
        }
    }
    if (held && folded) return reference_fold<Kind>(*held, *folded);
    if (held) return *held;
    if (folded) return *folded;
    if constexpr (std::is_same_v<T, bool>) return !kEventually<Kind>;
    return kEventually<Kind> ? -kInf : kInf;
}

// --- Hand-checked windows --------------------------------------------------

// F[0, 2](x > 0) over x = 1, -1, -1, 1, -1 at 0, 1, 2, 3, 5 s: the pass before
// intake returns 2 s, the one after it 3 s; 4 s is never an evaluation time.
TEST(UnaryTemporalOperator, EventuallyDelayedReturnsCompleteWindowsInOrder) {
    auto node = std::make_unique<UnaryTemporalOperator<bool, kDelayed, F>>(window(0, 2), above<bool>(0));
    const std::vector<Verdicts<bool>> expected = {
        {}, {}, {{at(0), true}}, {{at(1), true}}, {{at(2), true}, {at(3), true}}};
    EXPECT_EQ(feed_x<bool>(*node, {{0, 1}, {1, -1}, {2, -1}, {3, 1}, {5, -1}}), expected);
    EXPECT_EQ(contents(node->record().pending_times), times({5}));
    EXPECT_EQ(node->record().last_final_time, at(3));
}

// G[0, 2](x > 0), Eager, over x = 1 at 0 s and -1 at 1 s: the false decides
// both open windows at once.
TEST(UnaryTemporalOperator, AlwaysEagerDecidesOpenWindowsByAFalseSample) {
    auto node = std::make_unique<UnaryTemporalOperator<bool, kEager, G>>(window(0, 2), above<bool>(0));
    const std::vector<Verdicts<bool>> expected = {{}, {{at(0), false}, {at(1), false}}};
    EXPECT_EQ(feed_x<bool>(*node, {{0, 1}, {1, -1}}), expected);
    EXPECT_TRUE(node->record().pending_times.empty());
    EXPECT_EQ(node->record().last_final_time, at(1));
}

// Windows over f64 whose answers are worked out by hand: samples at both ends
// of the window count, and NaN samples drop out of the fold.
TEST(UnaryTemporalOperator, HandCheckedF64Windows) {
    using Batches = std::vector<std::vector<std::pair<double, double>>>;
    struct Case {
        const char* name;
        bool eventually;
        TimeInterval interval;
        Batches batches;
        Verdicts<double> expected;
    };
    const Case cases[] = {
        // t = 0: [1, 2] holds 5 at its start and 0 at 2; t = 1: [2, 3] ends on 7.
        {"ends count", true, window(1, 2), {{{0, 0}}, {{1, 5}}, {{2, 0}}, {{3, 7}}},
         {{at(0), 5}, {at(1), 7}}},
        {"ends count, min", false, window(1, 2), {{{0, 0}}, {{1, 5}}, {{2, 9}}, {{3, -7}}},
         {{at(0), 5}, {at(1), -7}}},
        // A NaN sample is ignored when other values are there, also as the
        // first sample of a window and between two samples of the wedge.
        {"NaN first", true, window(0, 2), {{{0, 1}}, {{1, kNaN}}, {{2, 0.5}}, {{3, 0.25}}, {{4, 0}}},
         {{at(0), 1}, {at(1), 0.5}, {at(2), 0.5}}},
        {"NaN between", true, window(0, 2), {{{0, 5}}, {{1, kNaN}}, {{2, 7}}, {{3, 1}}, {{4, 1}}},
         {{at(0), 7}, {at(1), 7}, {at(2), 7}}},
        {"NaN between, min", false, window(0, 2), {{{0, -5}}, {{1, kNaN}}, {{2, -7}}, {{3, 1}}, {{4, 1}}},
         {{at(0), -7}, {at(1), -7}, {at(2), -7}}},
        {"only NaN", false, window(0, 1), {{{0, kNaN}}, {{1, kNaN}}, {{2, 3}}}, {{at(0), kNaN}, {at(1), 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Operator<double>> node;
        if (c.eventually) {
            node = make_node<double, kDelayed, F>(c.interval, script_of<double>(c.batches));
        } else {
            node = make_node<double, kDelayed, G>(c.interval, script_of<double>(c.batches));
        }
        Verdicts<double> all;
        for (const auto& verdicts : run<double>(*node, c.batches.size())) all.insert(all.end(), verdicts.begin(), verdicts.end());
        EXPECT_EQ(all, c.expected);
    }
}

// The interval forms (no monitor selects them under Delayed or Eager) fold
// bound by bound; an interval pops only an interval wholly on its side, and
// an equal one only when it is a point.
TEST(UnaryTemporalOperator, IntervalValuesFoldBoundByBound) {
    using I = RobustnessInterval;
    auto node = make_node<I, kDelayed, F>(
        window(0, 1), script_of<I>({{{0, {1, 4}}}, {{1, {2, 3}}}, {{2, {2, 3}}}, {{3, {5, 5}}}, {{4, {5, 5}}}}));
    Verdicts<I> all;
    for (const auto& v : run<I>(*node, 5)) all.insert(all.end(), v.begin(), v.end());
    const Verdicts<I> expected = {{at(0), {2, 4}}, {at(1), {2, 3}}, {at(2), {5, 5}}, {at(3), {5, 5}}};
    EXPECT_EQ(all, expected);
    // (2, 3) did not pop its equal, the point (5, 5) did.
    EXPECT_EQ(cached(node->record().operand.cache), (std::vector<Timed<I>>{{at(4), {5, 5}}}));
    EXPECT_EQ(node->memory_estimate(), MemoryFigures::kUnaryTemporalOperator + node->record().operand.cache.capacity() * kStepSize<I> +
                                           node->record().pending_times.capacity() * MemoryFigures::kPerPendingTime + 1);

    auto eager = make_node<I, kEager, G>(window(0, 5), script_of<I>({{{0, {1, 2}}}, {{1, {-kInf, -kInf}}}}));
    const std::vector<Verdicts<I>> decided = {{}, {{at(0), {-kInf, -kInf}}, {at(1), {-kInf, -kInf}}}};
    EXPECT_EQ(run<I>(*eager, 2), decided);
}

// start > end (only the node-by-node builders make one): no sample lies
// inside, and the verdict is the value held at t + start when that is known,
// else the neutral value. Nothing fails.
TEST(UnaryTemporalOperator, IntervalWithStartAfterEnd) {
    // Child at 0, 1, 2, ... 6 s; window [3, 1]: t is complete once t + 1 is
    // reached, and t + 3 is known only from t = 0 on when 3 s is there.
    const auto bools = script_of<bool>({{{0, true}}, {{1, false}}, {{2, true}}, {{3, false}}, {{4, true}}});
    auto f = make_node<bool, kDelayed, F>(window(3, 1), bools);
    auto g = make_node<bool, kDelayed, G>(window(3, 1), bools);
    std::string text_f;
    f->fmt(text_f);
    EXPECT_EQ(text_f, "F[3, 1](scripted)");
    // t = 0 completes at 1 s (3 s unknown: neutral), t = 1 at 2 s (4 s
    // unknown), t = 2 at 3 s (5 s unknown), t = 3 at 4 s (6 s unknown).
    const std::vector<Verdicts<bool>> neutral_f = {{}, {{at(0), false}}, {{at(1), false}}, {{at(2), false}}, {{at(3), false}}};
    const std::vector<Verdicts<bool>> neutral_g = {{}, {{at(0), true}}, {{at(1), true}}, {{at(2), true}}, {{at(3), true}}};
    EXPECT_EQ(run<bool>(*f, 5), neutral_f);
    EXPECT_EQ(run<bool>(*g, 5), neutral_g);

    // Across a gap in the samples t + start is already known when t + end
    // is reached: its held value is the verdict. G[3, 1] over 1 at 0 s and 6
    // at 5 s: t = 0 before intake holds 1 at 3 s; after intake t = 2 holds 6
    // (the sample at 5 s) and t = 4 looks at the unknown 7 s.
    auto gap = make_node<double, kDelayed, G>(window(3, 1), script_of<double>({{{0, 1}}, {{5, 6}}}));
    const std::vector<Verdicts<double>> expected = {{}, {{at(0), 1}, {at(2), 6}, {at(4), kInf}}};
    EXPECT_EQ(run<double>(*gap, 2), expected);
}

// --- Scheduling and the wedge ----------------------------------------------

// F[2, 5]: the first output at 10 s schedules only 10 s (8 s and 5 s lie
// before it); 16 s then adds 16, 14 and 11 s. 10 s is final before intake,
// 11 s (window [13, 16]) after it.
TEST(UnaryTemporalOperator, ShiftedTimesBeforeTheFirstOutputAreNotScheduled) {
    auto node = make_node<bool, kDelayed, F>(window(2, 5), script_of<bool>({{{10, true}}, {{16, false}}}));
    EXPECT_EQ(step<bool>(*node), Verdicts<bool>{});
    EXPECT_EQ(node->record().first_timestamp, at(10));
    EXPECT_EQ(contents(node->record().pending_times), times({10}));
    EXPECT_EQ(step<bool>(*node), (Verdicts<bool>{{at(10), true}, {at(11), true}}));
    EXPECT_EQ(contents(node->record().pending_times), times({14, 16}));
}

// [0, 0]: each time is final at once, nothing stays pending, and the cache
// keeps only the newest sample.
TEST(UnaryTemporalOperator, ZeroWidthWindowAtZero) {
    auto node = make_node<bool, kDelayed, G>(window(0, 0),
                                             script_of<bool>({{{0, true}}, {{1, false}, {1.5, true}}, {{3, true}}}));
    const std::vector<Verdicts<bool>> expected = {
        {{at(0), true}}, {{at(1), false}, {at(1.5), true}}, {{at(3), true}}};
    for (const auto& verdicts : expected) {
        EXPECT_EQ(step<bool>(*node), verdicts);
        EXPECT_TRUE(node->record().pending_times.empty());
        EXPECT_EQ(node->record().operand.cache.size(), 1u);
    }
}

// G over bool, cache (false at 3 s, true at 4 s), new false at 6 s.
TEST(UnaryTemporalOperator, WedgePopsOnlyWithinTheEarliestPendingWindow) {
    const auto script = script_of<bool>({{{3, false}}, {{4, true}}, {{6, false}}});
    // The earliest pending window [3, 6] reaches 6 s: both samples go, the
    // tie too.
    auto within = make_node<bool, kDelayed, G>(window(0, 3), script);
    run<bool>(*within, 2);
    EXPECT_EQ(cached(within->record().operand.cache), (std::vector<Timed<bool>>{{at(3), false}, {at(4), true}}));
    EXPECT_EQ(step<bool>(*within), (Verdicts<bool>{{at(3), false}}));
    EXPECT_EQ(cached(within->record().operand.cache), (std::vector<Timed<bool>>{{at(6), false}}));
    EXPECT_EQ(within->record().monotone_after, std::nullopt);

    // The earliest pending window [4, 5] ends before 6 s (a deep child keeps
    // the pass before intake from retiring it): nothing goes, the wedge
    // breaks at 4 s, and the true sample now ends at 6 s.
    auto beyond = make_node<bool, kDelayed, G>(window(0, 1), script, at(10));
    EXPECT_EQ(run<bool>(*beyond, 2)[1], (Verdicts<bool>{{at(3), false}}));
    EXPECT_EQ(contents(beyond->record().pending_times), times({4}));
    EXPECT_EQ(step<bool>(*beyond), (Verdicts<bool>{{at(4), true}, {at(5), false}}));
    EXPECT_EQ(beyond->record().monotone_after, at(4));
    const auto& cache = beyond->record().operand.cache;
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[1].timestamp, at(4));
    EXPECT_EQ(cache[1].valid_until, at(6));
    EXPECT_EQ(cache[2].timestamp, at(6));
    EXPECT_FALSE(cache[2].value);
}

// F over f64, cache (5.0, 3.0), a new 3.0 within reach: the tie goes, 5.0
// stays, and 5.0 no longer holds past the popped sample's time.
TEST(UnaryTemporalOperator, WedgeTiePops) {
    auto node = make_node<double, kDelayed, F>(window(0, 5), script_of<double>({{{0, 5.0}}, {{1, 3.0}}, {{2, 3.0}}}));
    run<double>(*node, 3);
    EXPECT_EQ(cached(node->record().operand.cache), (std::vector<Timed<double>>{{at(0), 5.0}, {at(2), 3.0}}));
    EXPECT_EQ(node->record().operand.cache[0].valid_until, at(1));
}

// Out-of-order child outputs: a new earlier timestamp schedules its three
// times even at or before the last retired time, and the verdict comes again
// with the revised stream; a value replaced at a cached timestamp schedules
// nothing. Both raise monotone_after.
TEST(UnaryTemporalOperator, OutOfOrderOutputsReschedule) {
    auto node = make_node<bool, kDelayed, F>(
        window(1, 2), script_of<bool>({{{0, false}}, {{1, false}}, {{2, false}}, {{3, false}}, {{4, false}},
                                       {{3.5, true}}, {{3.5, false}}}));
    const std::vector<Verdicts<bool>> in_order = {{}, {}, {{at(0), false}}, {{at(1), false}}, {{at(2), false}}};
    EXPECT_EQ(run<bool>(*node, 5), in_order);
    EXPECT_EQ(node->record().last_final_time, at(2));
    EXPECT_EQ(contents(node->record().pending_times), times({3, 4}));

    // 3.5 s, 2.5 s and 1.5 s are scheduled; [2.5, 3.5] is complete and now
    // ends on a true sample.
    EXPECT_EQ(step<bool>(*node), (Verdicts<bool>{{at(1.5), true}}));
    EXPECT_EQ(contents(node->record().pending_times), times({2.5, 3, 3.5, 4}));
    EXPECT_EQ(node->record().last_final_time, at(1.5));
    EXPECT_EQ(node->record().monotone_after, at(3.5));

    EXPECT_EQ(step<bool>(*node), Verdicts<bool>{});
    EXPECT_EQ(contents(node->record().pending_times), times({2.5, 3, 3.5, 4}));
    EXPECT_FALSE(node->record().operand.cache.value_at(at(3.5))->value);
}

// --- The other operations --------------------------------------------------

TEST(UnaryTemporalOperator, TextDepthDelaysAndEstimate) {
    struct Case {
        std::unique_ptr<Operator<bool>> node;
        std::string text;
        std::pair<Duration, Duration> delays;
    };
    Case cases[3] = {
        {std::make_unique<UnaryTemporalOperator<bool, kDelayed, F>>(window(0.5, 2), above<bool>(1)), "F[0.5, 2](x > 1)",
         {at(0.5), at(2)}},
        {std::make_unique<UnaryTemporalOperator<bool, kEager, G>>(window(0, 5), above<bool>(0.5)), "G[0, 5](x > 0.5)",
         {at(5), at(0)}},
        {std::make_unique<UnaryTemporalOperator<bool, kDelayed, F>>(
             window(1, 2), std::make_unique<UnaryTemporalOperator<bool, kDelayed, G>>(window(3, 4), above<bool>(0))),
         "F[1, 2](G[3, 4](x > 0))", {at(5), at(5)}},
    };
    for (const Case& c : cases) {
        std::string text;
        c.node->fmt(text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(c.node->decision_delays(), c.delays) << c.text;
        EXPECT_EQ(sorted_names(c.node->get_signal_identifiers()), std::vector<std::string>{"x"});
    }
    EXPECT_EQ(cases[2].node->get_temporal_depth(), at(6));
    const auto deep = make_node<bool, kDelayed, G>(window(2, 5), {}, at(3));
    EXPECT_EQ(deep->decision_delays(), (std::pair{at(5), at(2)}));
    EXPECT_EQ(deep->get_temporal_depth(), at(8));
    // Fixed over leaves and over nodes of fixed delays; asked of a child
    // that does not say so.
    EXPECT_TRUE(cases[0].node->has_fixed_decision_delays());
    EXPECT_TRUE(cases[2].node->has_fixed_decision_delays());
    EXPECT_FALSE(deep->has_fixed_decision_delays());
    const auto fresh = std::make_unique<UnaryTemporalOperator<double, kDelayed, F>>(window(0, 1), above<double>(0));
    EXPECT_EQ(fresh->memory_estimate(), MemoryFigures::kUnaryTemporalOperator + MemoryFigures::kAtomicPredicate);
}

// The estimate counts room, not length: 56 bytes per cache slot for f64 and
// 16 per pending slot, plus the child's (1 for the scripted child).
TEST(UnaryTemporalOperator, MemoryEstimateCountsRoom) {
    auto node = make_node<double, kDelayed, F>(window(0, 100), script_of<double>({{{0, 1}}, {{1, 2}}, {{2, 1.5}}}));
    run<double>(*node, 3);
    const std::size_t estimate = 192 + node->record().operand.cache.capacity() * 56 + node->record().pending_times.capacity() * 16 + 1;
    EXPECT_EQ(node->memory_estimate(), estimate);
    EXPECT_GT(node->record().operand.cache.capacity(), 0u);
    EXPECT_GT(node->record().pending_times.capacity(), 0u);
}

// An update whose child reports nothing still runs the pass after intake
// over the unchanged cache.
TEST(UnaryTemporalOperator, UpdateWithoutChildOutputs) {
    auto node = make_node<bool, kDelayed, F>(window(0, 1), script_of<bool>({{{0, false}}, {{1, false}}, {}, {}}));
    const std::vector<Verdicts<bool>> expected = {{}, {{at(0), false}}, {}, {}};
    EXPECT_EQ(run<bool>(*node, 4), expected);
    EXPECT_EQ(contents(node->record().pending_times), times({1}));
}

// After reset the node behaves as new, the mark of the latest settled child
// output included; clones carry the whole state.
TEST(UnaryTemporalOperator, ResetAndClone) {
    const std::vector<std::vector<std::pair<double, double>>> half = {
        {{0, 1}}, {{1, -2}}, {{2, 3}}, {{3.5, -1}}, {{4, 0.5}}, {{6, 2}}, {{7, -3}}};
    auto doubled = half;
    doubled.insert(doubled.end(), half.begin(), half.end());

    auto fresh = make_node<double, kEager, G>(window(0.5, 2), script_of<double>(half));
    const auto expected = run<double>(*fresh, half.size());

    auto node_box = make_node<double, kEager, G>(window(0.5, 2), script_of<double>(doubled));
    auto& node = *node_box;
    run<double>(node, half.size());
    EXPECT_EQ(node.record().operand.marks.settled.value_or(Duration::zero()), at(7));
    node.reset();
    EXPECT_EQ(node.record().operand.marks.settled, std::nullopt);
    EXPECT_TRUE(node.record().pending_times.empty() && node.record().operand.cache.empty());
    EXPECT_EQ(node.record().first_timestamp, std::nullopt);
    EXPECT_EQ(node.record().last_final_time, std::nullopt);

    run<double>(node, 3);
    std::unique_ptr<Operator<double>> copy = node.clone_box();
    EXPECT_EQ(copy->memory_estimate(), node.memory_estimate());
    const auto rest = run<double>(node, half.size() - 3);
    EXPECT_EQ(run<double>(*copy, half.size() - 3), rest);
    EXPECT_EQ(rest, std::vector<Verdicts<double>>(expected.begin() + 3, expected.end()));

    // The child is reset too: a linear comparison forgets its last sample.
    auto leaf = above<bool>(0, true);
    const auto& comparison = static_cast<const AtomicPredicate<bool>&>(*leaf);
    UnaryTemporalOperator<bool, kDelayed, F> over_leaf(window(0, 1), std::move(leaf));
    feed_x<bool>(over_leaf, {{0, 1}});
    EXPECT_EQ(comparison.last_time(), at(0));
    over_leaf.reset();
    EXPECT_EQ(comparison.last_time(), std::nullopt);
}

TEST(UnaryTemporalOperator, OverflowingTimeArithmeticAborts) {
    const std::string overflow = "overflow when adding durations";
    const Duration huge = Duration::from_secs(std::uint64_t{1} << 63);
    // The depth at construction.
    EXPECT_EQ(abort_text([&] { make_node<bool, kDelayed, F>({at(0), huge}, {}, huge); }), overflow);
    // The decision delays, also when an update asks its child for them.
    auto node = make_node<bool, kDelayed, G>({at(0), huge}, {}, {}, {huge, at(0)});
    EXPECT_EQ(abort_text([&] { node->decision_delays(); }), overflow);
    auto inner = std::make_unique<UnaryTemporalOperator<bool, kDelayed, F>>(
        TimeInterval{huge, at(0)}, make_node<bool, kDelayed, F>({huge, at(0)}, script_of<bool>({{{1, true}}})));
    UnaryTemporalOperator<bool, kDelayed, F> outer(window(0, 0), std::move(inner));
    EXPECT_EQ(abort_text([&] { step<bool>(outer); }), overflow);
    // The same over a leaf, whose fixed delays are asked once: the sums above
    // it do not fit, so they are not fixed and still abort every update.
    auto over_leaf = std::make_unique<UnaryTemporalOperator<bool, kDelayed, F>>(
        TimeInterval{huge, at(0)},
        std::make_unique<UnaryTemporalOperator<bool, kDelayed, F>>(TimeInterval{huge, at(0)}, above<bool>(0)));
    EXPECT_FALSE(over_leaf->has_fixed_decision_delays());
    UnaryTemporalOperator<bool, kEager, F> outer_of_leaf(window(0, 0), std::move(over_leaf));
    EXPECT_EQ(abort_text([&] { feed_x<bool>(outer_of_leaf, {{1, 1}}); }), overflow);
    // A window bound, computed before the completeness test.
    auto wide = make_node<bool, kEager, F>({at(0), Duration::max()}, script_of<bool>({{{1, true}}}));
    EXPECT_EQ(abort_text([&] { step<bool>(*wide); }), overflow);
}

// --- Random streams against the reference ----------------------------------

template <typename T>
T random_value(std::mt19937& random) {
    if constexpr (std::is_same_v<T, bool>) {
        return random() % 2 == 0;
    } else {
        // Few distinct values, so that ties (which pop) are common; the
        // infinities are the absorbing values of Eager verdicts.
        const double values[] = {-1.0, 0.0, 0.5, 1.0, 2.0, 0.5, kNaN, kInf, -kInf};
        return values[random() % 9];
    }
}

// A child stream in order: 0 to 2 outputs per update, gaps of 0.25 s to 3 s.
template <typename T>
Script<T> random_script(std::mt19937& random, std::size_t updates) {
    const double gaps[] = {0.25, 0.5, 1.0, 1.0, 1.5, 3.0};
    Script<T> script;
    double t = static_cast<double>(random() % 3);
    for (std::size_t i = 0; i < updates; ++i) {
        auto& batch = script.emplace_back();
        const std::size_t count = random() % 4 == 0 ? 0 : 1 + random() % 2;
        for (std::size_t k = 0; k < count; ++k) {
            batch.emplace_back(at(t), random_value<T>(random));
            t += gaps[random() % 6];
        }
    }
    return script;
}

const TimeInterval kWindows[] = {window(0, 0), window(0, 1), window(0, 2.5), window(1, 2),
                                 window(2, 5), window(3, 3), window(0.5, 7), window(0, 10)};

struct Emitted {
    std::size_t update;
    Duration newest;  // the child's newest output time when it came
};

template <OutputValueType T, EvaluationMode M, typename Kind>
std::map<Duration, std::pair<T, Emitted>> run_checked(const Script<T>& script, TimeInterval interval, Duration child_depth) {
    auto node = make_node<T, M, Kind>(interval, script, child_depth);
    std::map<Duration, std::pair<T, Emitted>> out;
    std::optional<Duration> previous;
    Duration newest{};
    for (std::size_t u = 0; u < script.size(); ++u) {
        if (!script[u].empty()) newest = script[u].back().first;
        for (const auto& [t, v] : step<T>(*node)) {
            // In-order streams: each time once, ascending over the whole run.
            EXPECT_TRUE(!previous || *previous < t) << debug_duration(t);
            previous = t;
            out.emplace(t, std::pair{v, Emitted{u, newest}});
        }
    }
    return out;
}

template <OutputValueType T, typename Kind>
void check_random_streams(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::size_t early = 0;
    for (int stream = 0; stream < 60; ++stream) {
        const Script<T> script = random_script<T>(random, 40);
        std::vector<std::pair<Duration, T>> samples;
        for (const auto& batch : script) samples.insert(samples.end(), batch.begin(), batch.end());
        if (samples.empty()) continue;
        for (const TimeInterval& interval : kWindows) {
            SCOPED_TRACE(testing::Message() << "stream " << stream << " window [" << debug_duration(interval.start)
                                            << ", " << debug_duration(interval.end) << "]");
            // A deep child holds the pass before intake back for some runs.
            const Duration child_depth = stream % 3 == 0 ? at(2) : Duration::zero();
            const auto delayed = run_checked<T, kDelayed, Kind>(script, interval, child_depth);
            const auto eager = run_checked<T, kEager, Kind>(script, interval, child_depth);

            // Delayed: exactly the breakpoints whose windows the stream completes.
            std::set<Duration> breakpoints;
            const Duration first = samples.front().first;
            for (const auto& [ts, v] : samples) {
                for (Duration shift : {Duration::zero(), interval.start, interval.end}) {
                    if (ts >= shift && saturating_sub(ts, shift) >= first) breakpoints.insert(saturating_sub(ts, shift));
                }
            }
            std::set<Duration> due;
            for (Duration t : breakpoints) {
                if (t + interval.end <= samples.back().first) due.insert(t);
            }
            std::set<Duration> returned;
            for (const auto& [t, verdict] : delayed) {
                returned.insert(t);
                EXPECT_TRUE(same_value(verdict.first, reference_verdict<Kind>(samples, t, interval))) << debug_duration(t);
                EXPECT_LE(t + interval.end, verdict.second.newest) << "came before its window was complete";
            }
            EXPECT_EQ(returned, due);

            // Eager: final verdicts, some of them early, each the Delayed one.
            for (const auto& [t, verdict] : eager) {
                EXPECT_TRUE(breakpoints.contains(t));
                EXPECT_TRUE(same_value(verdict.first, reference_verdict<Kind>(samples, t, interval))) << debug_duration(t);
                if (t + interval.end > verdict.second.newest) {
                    ++early;
                    EXPECT_TRUE(same_value(verdict.first, Kind::template absorbing<T>()));
                }
                if (auto d = delayed.find(t); d != delayed.end()) {
                    EXPECT_TRUE(same_value(verdict.first, d->second.first)) << debug_duration(t);
                    EXPECT_LE(verdict.second.update, d->second.second.update);
                }
            }
        }
    }
    EXPECT_GT(early, 0u);
}

TEST(UnaryTemporalOperatorRandom, EventuallyBool) { check_random_streams<bool, F>(1); }
TEST(UnaryTemporalOperatorRandom, AlwaysBool) { check_random_streams<bool, G>(2); }
TEST(UnaryTemporalOperatorRandom, EventuallyF64) { check_random_streams<double, F>(3); }
TEST(UnaryTemporalOperatorRandom, AlwaysF64) { check_random_streams<double, G>(4); }

// --- Long streams stay small -------------------------------------------------

// 100,000 samples at 0.1 s through G[0, 10] and F[0, 10]: the estimate stays
// bounded whatever the input's shape (a rising ramp is the worst case of the
// Always wedge: no sample dominates an earlier one).
template <OutputValueType T, typename Kind>
void check_bounded(double (*signal)(std::size_t)) {
    Script<T> script;
    for (std::size_t i = 0; i < 100000; ++i) {
        const double x = signal(i);
        T value{};
        if constexpr (std::is_same_v<T, bool>) {
            value = x > 0.5;
        } else {
            value = x - 0.5;
        }
        script.push_back({{Duration::from_millis(100 * i), value}});
    }
    auto node = make_node<T, kDelayed, Kind>(window(0, 10), std::move(script));
    // 10 s hold 101 samples: both queues stay within 128 slots.
    const std::size_t bound = 192 + 128 * kStepSize<T> + 128 * 16 + 80;
    std::size_t outputs = 0;
    for (std::size_t i = 0; i < 100000; ++i) {
        outputs += step<T>(*node).size();
        ASSERT_LE(node->memory_estimate(), bound) << "after " << i;
    }
    EXPECT_EQ(outputs, 100000u - 100u);
}

double sine(std::size_t i) { return 0.5 + 0.5 * std::sin(static_cast<double>(i) * 0.01); }
double rising(std::size_t i) { return static_cast<double>(i) * 1e-5; }
double falling(std::size_t i) { return 1.0 - static_cast<double>(i) * 1e-5; }
double noise(std::size_t i) { return static_cast<double>((i * 2654435761u) % 1000) / 1000.0; }

TEST(UnaryTemporalOperator, CacheStaysBoundedOverLongStreams) {
    for (auto signal : {sine, rising, falling, noise}) {
        check_bounded<bool, G>(signal);
        check_bounded<double, G>(signal);
        check_bounded<double, F>(signal);
    }
}

}  // namespace
}  // namespace wexla
