#include "operators/memory_figures.hpp"
#include "operators/until/until_operator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/seconds.hpp"
#include "operators/test_nodes.hpp"
#include "ring_buffer/time_queue_contents.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using I = RobustnessInterval;

template <typename T>
using Until = UntilOperator<T, EvaluationMode::Delayed>;

// (x > 0) U[start, end] (y > 0) with its routing sets filled.
template <typename T>
std::unique_ptr<Until<T>> until_over_x_and_y(TimeInterval interval, double th = 0.0) {
    auto node = std::make_unique<Until<T>>(interval, gt<T>("x", th), gt<T>("y", th));
    node->get_signal_identifiers();
    return node;
}

template <typename T>
std::vector<Timed<T>> feed_all(Operator<T>& node, const std::vector<Step<double>>& steps) {
    std::vector<Timed<T>> all;
    for (const Step<double>& st : steps) {
        const std::vector<Timed<T>> out = feed(node, st);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

std::vector<Duration> times(std::initializer_list<double> seconds) {
    std::vector<Duration> out;
    for (double s : seconds) out.push_back(at(s));
    return out;
}

// --- Hand-checked windows ------------------------------------------------------

struct HandCase {
    const char* what;
    TimeInterval interval;
    std::vector<Step<double>> steps;
    std::vector<Timed<bool>> truth;
    std::vector<Timed<double>> robustness;
    friend void PrintTo(const HandCase& c, std::ostream* os) { *os << c.what; }
};

class UntilHandChecked : public testing::TestWithParam<HandCase> {};

TEST_P(UntilHandChecked, BoolAndF64) {
    const HandCase& c = GetParam();
    auto truth = until_over_x_and_y<bool>(c.interval);
    auto robustness = until_over_x_and_y<double>(c.interval);
    EXPECT_EQ(feed_all<bool>(*truth, c.steps), c.truth);
    EXPECT_EQ(feed_all<double>(*robustness, c.steps), c.robustness);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UntilHandChecked,
    testing::Values(
        // t = 0, window [2, 4]: psi holds 1 at 2 s from its sample at 1 s, and
        // only window_start sees it (the sample inside, at 3 s, is -1). t = 2:
        // psi 2 at 6 s meets phi's minimum 0.5 over [2, 6].
        HandCase{"the candidate at window_start",
                 window(2, 4),
                 {sample("x", 1, at(0)), sample("y", 1, at(1)), sample("y", -1, at(3)), sample("x", 0.5, at(6)),
                  sample("y", 2, at(6))},
                 {{at(0), true}, {at(1), false}, {at(2), true}},
                 {{at(0), 1}, {at(1), -1}, {at(2), 0.5}}},
        // psi has no sample before 2 s: a candidate there adds false under
        // bool and phi's running minimum under f64.
        HandCase{"psi before its first sample",
                 window(0, 2),
                 {sample("x", 1, at(0)), sample("x", 3, at(1)), sample("y", -1, at(2)), sample("x", 1, at(3)),
                  sample("y", -1, at(3))},
                 {{at(0), false}, {at(1), false}},
                 {{at(0), 1}, {at(1), 3}}},
        // [0, 0]: psi at t with phi at t. Samples of both at one time make one
        // candidate.
        HandCase{"a zero-width window",
                 window(0, 0),
                 {sample("x", 1, at(0)), sample("y", -2, at(0)), sample("x", -1, at(1)), sample("y", 3, at(1)),
                  sample("y", 4, at(2)), sample("x", 2, at(2))},
                 {{at(0), false}, {at(1), false}, {at(2), true}},
                 {{at(0), -2}, {at(1), -1}, {at(2), 2}}},
        // phi fails at 1 s: later candidates join phi's minimum, -1.
        HandCase{"phi failing inside the window",
                 window(0, 3),
                 {sample("x", 2, at(0)), sample("y", -3, at(0)), sample("x", -1, at(1)), sample("y", 5, at(2)),
                  sample("x", 1, at(3)), sample("y", 5, at(3))},
                 {{at(0), false}},
                 {{at(0), -1}}}),
    [](const testing::TestParamInfo<HandCase>& param) { return "case" + std::to_string(param.index); });

// An interval whose start is after its end has no instant in any window:
// nothing is ever returned, nothing fails, and nothing is kept but each
// child's newest output.
TEST(UntilOperator, StartAfterEndReturnsNothing) {
    auto truth = until_over_x_and_y<bool>(window(3, 1));
    auto robustness = until_over_x_and_y<double>(window(3, 1));
    std::size_t truth_estimate = 0;
    std::size_t robustness_estimate = 0;
    for (std::uint64_t i = 0; i < 10000; ++i) {
        const Duration t = Duration::from_millis(100 * i);
        for (const char* signal : {"x", "y"}) {
            const double v = static_cast<double>(i % 7) - 3.0;
            ASSERT_TRUE(feed(*truth, sample(signal, v, t)).empty());
            ASSERT_TRUE(feed(*robustness, sample(signal, v, t)).empty());
        }
        if (i == 0) {
            truth_estimate = truth->memory_estimate();
            robustness_estimate = robustness->memory_estimate();
            EXPECT_EQ(truth->record().left.cache.size(), 1u);
        }
    }
    EXPECT_EQ(truth->memory_estimate(), truth_estimate);
    EXPECT_EQ(robustness->memory_estimate(), robustness_estimate);
    EXPECT_EQ(truth->record().left.cache.size(), 1u);
    EXPECT_EQ(truth->record().right.cache.size(), 1u);
    EXPECT_TRUE(truth->record().pending_times.empty());
    EXPECT_EQ(truth->record().left.marks.latest, at(999.9));
    std::string text;
    truth->fmt(text);
    EXPECT_EQ(text, "(x > 0) U[3, 1] (y > 0)");
}

// --- Scheduling ------------------------------------------------------------------

using Reply = ScriptedNode<bool>::Reply;

std::unique_ptr<ScriptedNode<bool>> scripted(std::deque<Reply> replies, NameSet signals = {}, StepLog log = nullptr) {
    return std::make_unique<ScriptedNode<bool>>(std::move(replies), std::move(signals), Duration::zero(),
                                                std::pair<Duration, Duration>{}, std::move(log));
}

NameSet names(std::initializer_list<const char*> texts) {
    NameSet out;
    for (const char* t : texts) out.insert(intern_name(t));
    return out;
}

// The first update with child outputs fixes first_timestamp at its earliest
// output; no earlier time is scheduled afterwards, not even a revised one's
// own. Times taken from one child wait while the other has reported nothing.
TEST(UntilOperator, NothingIsScheduledBeforeTheFirstOutputTime) {
    Until<bool> node(window(1, 2), scripted({{{at(12), true}, {at(10), true}}, {{at(9), true}, {at(13), true}}}),
                     scripted({}));
    const Step<double> step = sample("x", 0, at(100));
    EXPECT_TRUE(feed(node, step).empty());
    EXPECT_EQ(node.record().first_timestamp, at(10));
    // 12 and 10 s (their list order does not matter), 11 s; 9 and 8 s lie
    // before the first output.
    EXPECT_EQ(contents(node.record().pending_times), times({10, 11, 12}));
    EXPECT_EQ(node.record().left.marks.latest, at(10));  // the list's last output, not its latest

    // 9 s is revised (before the cached 12 s) but earlier than 10 s.
    EXPECT_TRUE(feed(node, step).empty());
    EXPECT_EQ(contents(node.record().pending_times), times({10, 11, 12, 13}));
    EXPECT_EQ(node.record().left.cache.size(), 4u);
}

// A child output before the back of its cache is inserted in time order and
// schedules its times while their windows reach past both children's
// reports; a final verdict whose window both children had covered is not
// revisited.
TEST(UntilOperator, RevisedOutputsAreScheduledAndRead) {
    Until<bool> node(window(0, 1),
                     scripted({{{at(0), true}, {at(1), true}, {at(2), true}, {at(3), true}, {at(4), true}}, {}, {}}),
                     scripted({{{at(0), false}, {at(2), false}}, {{at(1.5), true}}, {{at(4), false}}}));
    const Step<double> step = sample("x", 0, at(100));
    EXPECT_EQ(feed(node, step), (std::vector<Timed<bool>>{{at(0), false}, {at(1), false}}));
    EXPECT_EQ(node.record().last_final_time, at(1));

    // 1.5 s: its window [1.5, 2.5] reaches past 2 s; 0.5 s is final already.
    EXPECT_TRUE(feed(node, step).empty());
    EXPECT_EQ(contents(node.record().pending_times), times({1.5, 2, 3, 4}));

    EXPECT_EQ(feed(node, step), (std::vector<Timed<bool>>{{at(1.5), true}, {at(2), false}, {at(3), false}}));
    EXPECT_EQ(node.record().last_final_time, at(3));
    EXPECT_EQ(contents(node.record().pending_times), times({4}));
}

// Routing sends a step only to the child that reads its signal; a step that
// reaches neither still runs the evaluation, whose candidate instants its
// timestamp bounds.
TEST(UntilOperator, AStepThatReachesNeitherChildStillEvaluates) {
    StepLog left_log = new_step_log(), right_log = new_step_log();
    Until<bool> node(window(1, 1),
                     scripted({{{at(0), true}, {at(1), true}, {at(2), true}}}, names({"x"}), left_log),
                     scripted({{{at(0), false}, {at(1), true}, {at(2), false}}}, names({"y"}), right_log));
    EXPECT_EQ(sorted_names(node.get_signal_identifiers()), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(feed(node, sample("x", 0, at(0))).empty());
    // Both windows [1, 1] and [2, 2] are complete, but the step at 0 s admits
    // no instant after 0 s.
    EXPECT_TRUE(feed(node, sample("y", 0, at(0))).empty());
    EXPECT_EQ(feed(node, sample("z", 0, at(5))), (std::vector<Timed<bool>>{{at(0), true}, {at(1), false}}));
    EXPECT_EQ(left_log->size(), 1u);
    EXPECT_EQ(right_log->size(), 1u);
    EXPECT_EQ(left_log->front().signal.view(), "x");
    EXPECT_EQ(right_log->front().signal.view(), "y");
}

// Pending times before the first left sample have no phi value at t: the
// evaluation stops there.
TEST(UntilOperator, APendingTimeBeforeTheFirstLeftSampleWaits) {
    Until<bool> node(window(0, 1), scripted({{}, {{at(2), true}, {at(5), true}}}),
                     scripted({{{at(0), true}}, {{at(5), true}}}));
    const Step<double> step = sample("x", 0, at(100));
    EXPECT_TRUE(feed(node, step).empty());
    EXPECT_TRUE(feed(node, step).empty());
    EXPECT_EQ(contents(node.record().pending_times).front(), at(0));
}

// --- The other operations ------------------------------------------------------

TEST(UntilOperator, TextDepthSignalsDelaysAndEstimate) {
    Until<bool> node(window(0, 2.5), gt<bool>("x", 0), lt<bool>("y", 1));
    std::string text;
    node.fmt(text);
    EXPECT_EQ(text, "(x > 0) U[0, 2.5] (y < 1)");
    EXPECT_EQ(node.get_temporal_depth(), at(2.5));
    EXPECT_EQ(node.decision_delays(), (std::pair{at(0), at(2.5)}));
    auto routing_room = [&node] { return node.record().left.signals.room() + node.record().right.signals.room(); };
    EXPECT_EQ(node.memory_estimate(), MemoryFigures::kUntilOperator + MemoryFigures::kPerName * routing_room() + 2 * MemoryFigures::kAtomicPredicate);

    EXPECT_EQ(sorted_names(node.get_signal_identifiers()), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(sorted_names(node.record().left.signals.names()), std::vector<std::string>{"x"});
    EXPECT_EQ(sorted_names(node.record().right.signals.names()), std::vector<std::string>{"y"});
    EXPECT_GE(routing_room(), 2u);
    EXPECT_EQ(node.memory_estimate(), MemoryFigures::kUntilOperator + MemoryFigures::kPerName * routing_room() + 2 * MemoryFigures::kAtomicPredicate);

    Until<bool> deep(window(1, 4), gt<bool>("x", 0),
                     std::make_unique<UnaryTemporalOperator<bool, EvaluationMode::Delayed, AlwaysPolicy>>(
                         window(0, 2), gt<bool>("y", 0)));
    EXPECT_EQ(deep.get_temporal_depth(), at(6));
    text.clear();
    deep.fmt(text);
    EXPECT_EQ(text, "(x > 0) U[1, 4] (G[0, 2](y > 0))");

    // Lower: the latest operand bound plus start. Upper: the latest operand
    // bound plus end (at least the lower). Both grow by how far phi has
    // reported beyond psi.
    struct DelaysCase {
        std::pair<Duration, Duration> left, right;
        double start, end;
        double left_latest, right_latest;
        std::pair<Duration, Duration> expected;
    };
    const DelaysCase delays[] = {
        {{at(1), at(3)}, {at(2), at(0)}, 2, 10, 0, 0, {at(5), at(13)}},
        {{at(5), at(1)}, {at(0), at(1)}, 1, 10, 0, 0, {at(6), at(15)}},
        {{at(0), at(0)}, {at(0), at(0)}, 3, 1, 0, 0, {at(3), at(3)}},  // start after end
        {{at(0), at(0)}, {at(0.5), at(0.25)}, 0.25, 10, 0, 0, {at(0.75), at(10.5)}},
        {{at(0), at(0)}, {at(3), at(0)}, 0, 1, 0, 0, {at(3), at(4)}},
        {{at(0), at(0)}, {at(0), at(0)}, 0, 2, 5, 1.5, {at(3.5), at(5.5)}},
        {{at(0), at(0)}, {at(0), at(0)}, 0, 2, 1.5, 5, {at(0), at(2)}},
    };
    for (const DelaysCase& c : delays) {
        Until<bool> d(window(c.start, c.end),
                      std::make_unique<ScriptedNode<bool>>(std::deque<Reply>{{{at(c.left_latest), true}}},
                                                           NameSet{}, Duration{}, c.left),
                      std::make_unique<ScriptedNode<bool>>(std::deque<Reply>{{{at(c.right_latest), true}}},
                                                           NameSet{}, Duration{}, c.right));
        feed(d, sample("x", 0, at(0)));
        EXPECT_EQ(d.decision_delays(), c.expected);
    }
}

// Reset returns to the built state, the settled marks included; the same
// steps then give the same verdicts. A clone carries the whole state.
TEST(UntilOperator, ResetAndClone) {
    std::vector<Step<double>> steps;
    for (std::uint64_t i = 0; i < 40; ++i) {
        steps.push_back(sample("x", std::sin(0.7 * static_cast<double>(i)), Duration::from_millis(500 * i)));
        if (i % 3 != 1) steps.push_back(sample("y", std::cos(0.3 * static_cast<double>(i)), Duration::from_millis(500 * i)));
    }
    auto fresh = until_over_x_and_y<double>(window(0.5, 3));
    const std::vector<Timed<double>> expected = feed_all<double>(*fresh, steps);
    ASSERT_FALSE(expected.empty());

    auto node = until_over_x_and_y<double>(window(0.5, 3));
    feed_all<double>(*node, steps);
    node->reset();
    const UntilRecord<double>& r = node->record();
    EXPECT_TRUE(r.left.cache.empty() && r.right.cache.empty() && r.pending_times.empty());
    EXPECT_EQ(r.left_latest(), Duration::zero());
    EXPECT_EQ(r.right_latest(), Duration::zero());
    EXPECT_EQ(r.first_timestamp, std::nullopt);
    EXPECT_EQ(r.last_final_time, std::nullopt);
    EXPECT_EQ(r.left.marks.settled, std::nullopt);
    EXPECT_EQ(r.right.marks.settled, std::nullopt);
    EXPECT_EQ(sorted_names(r.left.signals.names()), std::vector<std::string>{"x"});

    const std::vector<Step<double>> first_half(steps.begin(), steps.begin() + 30);
    const std::vector<Step<double>> second_half(steps.begin() + 30, steps.end());
    std::vector<Timed<double>> again = feed_all<double>(*node, first_half);
    std::unique_ptr<Operator<double>> copy = node->clone_box();
    EXPECT_EQ(copy->memory_estimate(), node->memory_estimate());
    const std::vector<Timed<double>> rest = feed_all<double>(*node, second_half);
    EXPECT_EQ(feed_all<double>(*copy, second_half), rest);
    again.insert(again.end(), rest.begin(), rest.end());
    EXPECT_EQ(again, expected);
}

TEST(UntilOperator, OverflowingTimeArithmeticAborts) {
    const std::string overflow = "overflow when adding durations";
    const Duration huge = Duration::from_secs(std::uint64_t{1} << 63);
    // The depth at construction.
    EXPECT_EQ(abort_text([&] {
                  Until<bool>({at(0), huge}, gt<bool>("x", 0),
                              std::make_unique<ScriptedNode<bool>>(std::deque<Reply>{}, NameSet{}, huge));
              }),
              overflow);
    // psi's delay plus start.
    Until<bool> delays({huge, huge}, gt<bool>("x", 0),
                       std::make_unique<ScriptedNode<bool>>(std::deque<Reply>{}, NameSet{}, Duration{},
                                                            std::pair{huge, Duration{}}));
    EXPECT_EQ(abort_text([&] { delays.decision_delays(); }), overflow);
    // A revised time's window end, while the other child has not reported.
    Until<bool> revised({at(0), huge}, scripted({{{huge + at(10), true}}, {{huge + at(5), true}}}), scripted({}));
    EXPECT_EQ(abort_text([&] { feed(revised, sample("x", 0, at(0))); }), "(no abort)");
    EXPECT_EQ(abort_text([&] { feed(revised, sample("x", 0, at(0))); }), overflow);
    // A window bound, computed before the completeness test.
    auto wide = until_over_x_and_y<bool>({at(0), Duration::max()});
    feed(*wide, sample("x", 1, at(1)));
    EXPECT_EQ(abort_text([&] { feed(*wide, sample("y", 1, at(1))); }), overflow);
}

// --- Random streams against a brute-force reference ------------------------------

// Times in quarter seconds, so that the reference can look at every instant
// where a sample may lie.
constexpr std::uint64_t kQuarterMillis = 250;
Duration quarters(std::uint64_t q) { return Duration::from_millis(kQuarterMillis * q); }

struct Raw {
    std::vector<std::pair<std::uint64_t, double>> x, y;  // (quarter, value), ascending
    std::vector<Step<double>> steps;                     // both, in the order fed
};

// x from 0 on, y from 0 on or from a little later, each sampled at its own
// random instants; at an instant with both, either comes first.
Raw random_raw(std::mt19937& random, bool y_starts_late) {
    const double values[] = {0.0, 0.25, 0.5, 0.75, 1.0, 0.25, 0.75, 1.0, kNaN};
    Raw raw;
    const std::uint64_t y_start = y_starts_late ? 1 + random() % 12 : 0;
    const unsigned y_rate = 1 + random() % 3;  // y is sampled with probability 1 / (1 + rate)
    for (std::uint64_t q = 0; q < 160; ++q) {
        const bool with_x = q == 0 || random() % 2 == 0;
        const bool with_y = q == y_start || (q > y_start && random() % (1 + y_rate) == 0);
        std::vector<Step<double>> here;
        if (with_x) {
            raw.x.emplace_back(q, values[random() % 9]);
            here.push_back(sample("x", raw.x.back().second, quarters(q)));
        }
        if (with_y) {
            raw.y.emplace_back(q, values[random() % 9]);
            here.push_back(sample("y", raw.y.back().second, quarters(q)));
        }
        if (here.size() == 2 && random() % 2 == 0) std::swap(here[0], here[1]);
        raw.steps.insert(raw.steps.end(), here.begin(), here.end());
    }
    return raw;
}

// The comparison's output for a raw value; NaN compares false and gives a
// NaN robustness.
template <typename T>
T operand(double raw) {
    if constexpr (std::is_same_v<T, bool>) {
        return raw > 0.5;
    } else {
        return raw - 0.5;
    }
}

template <typename T>
T reference_and(T a, T b) {
    if constexpr (std::is_same_v<T, bool>) {
        return a && b;
    } else {
        return std::fmin(a, b);
    }
}
template <typename T>
T reference_or(T a, T b) {
    if constexpr (std::is_same_v<T, bool>) {
        return a || b;
    } else {
        return std::fmax(a, b);
    }
}

// Zero-order hold of the raw samples at quarter q; no value before the first.
template <typename T>
std::optional<T> held(const std::vector<std::pair<std::uint64_t, double>>& samples, std::uint64_t q) {
    std::optional<T> value;
    for (const auto& [at_q, v] : samples) {
        if (at_q > q) break;
        value = operand<T>(v);
    }
    return value;
}

// The maximum over the instants t' of [t + start, t + end] of the minimum of
// psi(t') and phi over [t, t'], looking at every quarter second; psi with no
// sample yet counts as false (bool) or drops out of the minimum (f64).
template <typename T>
T reference_until(const Raw& raw, std::uint64_t t, std::uint64_t start, std::uint64_t end) {
    const T unknown = std::is_same_v<T, bool> ? T{} : static_cast<T>(kNaN);
    std::optional<T> phi;
    std::optional<T> verdict;
    for (std::uint64_t q = t; q <= t + end; ++q) {
        const T phi_here = *held<T>(raw.x, q);  // x is sampled at 0
        phi = phi ? reference_and(*phi, phi_here) : phi_here;
        if (q < t + start) continue;
        const T candidate = reference_and(held<T>(raw.y, q).value_or(unknown), *phi);
        verdict = verdict ? reference_or(*verdict, candidate) : candidate;
    }
    return *verdict;
}

template <OutputValueType T>
void check_random_streams(std::uint32_t seed) {
    // [start, end] in quarters.
    const std::pair<std::uint64_t, std::uint64_t> windows[] = {{0, 0}, {0, 4}, {0, 10}, {4, 8},
                                                               {8, 20}, {12, 12}, {2, 28}, {0, 40}};
    std::mt19937 random(seed);
    std::size_t verdicts = 0;
    for (int stream = 0; stream < 40; ++stream) {
        const Raw raw = random_raw(random, stream % 3 == 0);
        for (const auto& [start, end] : windows) {
            SCOPED_TRACE(testing::Message() << "stream " << stream << " window [" << start << ", " << end << "] quarters");
            Until<T> node({quarters(start), quarters(end)}, gt<T>("x", 0.5), gt<T>("y", 0.5));
            node.get_signal_identifiers();

            std::set<std::uint64_t> returned;
            std::uint64_t x_latest = 0, y_latest = 0;
            std::optional<std::uint64_t> previous;
            for (const Step<double>& st : raw.steps) {
                const std::uint64_t q = (st.timestamp.secs * 1000 + st.timestamp.nanos / 1'000'000) / kQuarterMillis;
                (st.signal.view() == "x" ? x_latest : y_latest) = q;
                for (const Timed<T>& v : feed(node, st)) {
                    const std::uint64_t t = (v.t.secs * 1000 + v.t.nanos / 1'000'000) / kQuarterMillis;
                    ASSERT_EQ(quarters(t), v.t);
                    // Once, ascending, and only once both children have
                    // reported up to the window's end.
                    EXPECT_TRUE(!previous || *previous < t) << t;
                    previous = t;
                    EXPECT_LE(t + end, std::min(x_latest, y_latest)) << t;
                    returned.insert(t);
                    EXPECT_TRUE(same_value(v.value, reference_until<T>(raw, t, start, end))) << "at quarter " << t;
                    ++verdicts;
                }
            }

            // Exactly the instants where the verdict can change whose windows
            // both streams have covered.
            std::set<std::uint64_t> due;
            const std::uint64_t covered = std::min(raw.x.back().first, raw.y.back().first);
            for (const auto* samples : {&raw.x, &raw.y}) {
                for (const auto& [q, v] : *samples) {
                    for (const std::uint64_t shift : {std::uint64_t{0}, start, end}) {
                        if (q >= shift && q - shift + end <= covered) due.insert(q - shift);
                    }
                }
            }
            EXPECT_EQ(returned, due);
        }
    }
    EXPECT_GT(verdicts, 10000u);
}

TEST(UntilOperatorRandom, BoolMatchesTheBruteForceReference) { check_random_streams<bool>(11); }
TEST(UntilOperatorRandom, F64MatchesTheBruteForceReference) { check_random_streams<double>(12); }

// --- Long streams stay small -------------------------------------------------------

// 100,000 steps of (x > 0.5) U[0, 10] (y > 0.5), x every 0.1 s and y every
// 0.15 s: both caches keep about the last 10 s of samples and the queue the
// times of the windows not yet complete, whatever the signals' shape.
template <OutputValueType T>
void check_bounded(double (*signal)(std::size_t)) {
    auto node = until_over_x_and_y<T>(window(0, 10), 0.5);
    const std::size_t names = node->record().left.signals.room() + node->record().right.signals.room();
    // 10 s hold 101 x samples and 67 y samples; the queue holds those times
    // and the same shifted back by 10 s.
    const std::size_t bound = 368 + 128 * 2 * kStepSize<T> + 512 * 16 + 17 * names + 160;
    std::size_t outputs = 0;
    std::size_t x_count = 0, y_count = 0;
    for (std::size_t i = 0; i < 100000; ++i) {
        const std::uint64_t x_time = 100 * x_count, y_time = 150 * y_count;
        const bool x_next = x_time <= y_time;
        const Step<double> st = x_next ? sample("x", signal(x_count), Duration::from_millis(x_time))
                                       : sample("y", signal(y_count + 7), Duration::from_millis(y_time));
        ++(x_next ? x_count : y_count);
        outputs += feed(*node, st).size();
        ASSERT_LE(node->memory_estimate(), bound) << "after " << i;
    }
    EXPECT_GT(outputs, 90000u);
}

double sine(std::size_t i) { return 0.5 + 0.5 * std::sin(static_cast<double>(i) * 0.01); }
double rising(std::size_t i) { return static_cast<double>(i) * 1e-5; }
double noise(std::size_t i) { return static_cast<double>((i * 2654435761u) % 1000) / 1000.0; }

TEST(UntilOperator, CachesStayBoundedOverLongStreams) {
    for (auto signal : {sine, rising, noise}) {
        check_bounded<bool>(signal);
        check_bounded<double>(signal);
        check_bounded<I>(signal);
    }
}

}  // namespace
}  // namespace wexla
