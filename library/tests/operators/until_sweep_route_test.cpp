// The Until node's sweep route against the reference route, the candidate
// walk (route_against_reference.hpp): two nodes of one mode take the same
// scripted children and the same steps, and besides the same outputs must
// keep the same pending times, last final time and cache sizes.
//
// The scripts exercise what makes the sweep rebuild or step aside: child
// outputs before the back of their cache (revisions) and at a cached time
// (replacements), lists out of time order, empty replies, step times that
// lag behind or run ahead of the children, +0 and -0, infinities, NaNs of
// both signs and several payloads, windows with start 0, start = end and
// ends off the sample grid, and a clone and a reset of both nodes in the
// middle of the stream.
//
// WEXLA_DIFFERENTIAL_ITERATIONS sets the number of cases per mode (default
// 400) and WEXLA_DIFFERENTIAL_SEED the first seed; case i uses seed + i. A
// mismatch prints the seed, the case and both output lists.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/number_text.hpp"
#include "monitor/random_case.hpp"
#include "operators/output_bits.hpp"
#include "operators/route_against_reference.hpp"
#include "operators/seconds.hpp"
#include "operators/test_nodes.hpp"
#include "operators/until/until_operator.hpp"

namespace wexla {
namespace {

using I = RobustnessInterval;

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The values a double operand takes: both zeros, infinities, NaNs of both
// signs with several payloads (a signalling one too), and a few numbers.
const double kNumbers[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    from_bits(0x7ff8000000000000), from_bits(0xfff8000000000000), from_bits(0x7ff8000000000123),
    from_bits(0xfff80000000abcde), from_bits(0x7ff0000000000001),
};

const double kNaNs[] = {from_bits(0x7ff8000000000000), from_bits(0xfff8000000000000), from_bits(0x7ff8000000000123),
                        from_bits(0xfff80000000abcde), from_bits(0x7ff0000000000001)};

// One case: the window, the children's replies update by update, the step
// times, and where both nodes are cloned and reset.
template <typename T>
struct Script {
    using Reply = typename ScriptedNode<T>::Reply;
    TimeInterval interval;
    std::pair<Duration, Duration> left_delays;
    std::pair<Duration, Duration> right_delays;
    std::deque<Reply> left;
    std::deque<Reply> right;
    std::vector<Duration> steps;
    std::size_t clone_at;
    std::size_t reset_at;
};

template <typename T>
std::string script_text(const Script<T>& s, std::size_t through) {
    std::string text = "window [" + debug_duration(s.interval.start) + ", " + debug_duration(s.interval.end) +
                       "], clone at update " + std::to_string(s.clone_at) + ", reset at update " +
                       std::to_string(s.reset_at) + "\n";
    for (std::size_t i = 0; i <= through && i < s.steps.size(); ++i) {
        text += "  update " + std::to_string(i) + " step " + debug_duration(s.steps[i]) + " | phi";
        for (const auto& [t, v] : s.left[i]) text += " " + debug_duration(t) + "=" + value_text(v);
        text += " | psi";
        for (const auto& [t, v] : s.right[i]) text += " " + debug_duration(t) + "=" + value_text(v);
        text += "\n";
    }
    return text;
}

class ScriptMaker {
public:
    explicit ScriptMaker(std::uint64_t seed) : rng_(seed) {}

    template <typename T>
    Script<T> make() {
        // (start, end) in milliseconds: start 0, start = end, ends off the
        // 250 ms grid the samples mostly keep to.
        static constexpr std::pair<std::uint64_t, std::uint64_t> kWindows[] = {
            {0, 0}, {0, 250}, {0, 1000}, {250, 250}, {500, 1300}, {0, 2500}, {1000, 1000}, {300, 800}, {0, 600},
            {750, 3000}};
        static constexpr std::uint64_t kDelays[] = {0, 0, 250, 1000};
        Script<T> s;
        // Now and then a case of mostly NaNs, where every candidate of a
        // window can be NaN.
        mostly_nan_ = rng_() % 4 == 0;
        const auto& [start, end] = kWindows[rng_() % std::size(kWindows)];
        s.interval = {Duration::from_millis(start), Duration::from_millis(end)};
        s.left_delays = {Duration::from_millis(kDelays[rng_() % 4]), Duration::from_millis(kDelays[rng_() % 4])};
        s.right_delays = {Duration::from_millis(kDelays[rng_() % 4]), Duration::from_millis(kDelays[rng_() % 4])};
        const std::size_t updates = 10 + rng_() % 90;
        Side left, right;
        for (std::size_t i = 0; i < updates; ++i) {
            s.left.push_back(reply<T>(left));
            s.right.push_back(reply<T>(right));
            const std::uint64_t newest = std::max(left.clock, right.clock);
            switch (rng_() % 12) {
                case 0:  // a step of another signal, lagging behind
                    s.steps.push_back(Duration::from_millis(newest - std::min(newest, 250 * (rng_() % 8))));
                    break;
                case 1:  // and one running ahead
                    s.steps.push_back(Duration::from_millis(newest + 250 * (rng_() % 8)));
                    break;
                default:
                    s.steps.push_back(Duration::from_millis(newest));
            }
        }
        s.clone_at = rng_() % (2 * updates);
        s.reset_at = rng_() % (3 * updates);
        return s;
    }

private:
    struct Side {
        std::uint64_t clock = 0;  // ms: the latest in-order output time
        std::vector<std::uint64_t> given;
    };

    template <typename T>
    typename Script<T>::Reply reply(Side& side) {
        typename Script<T>::Reply out;
        const unsigned kind = rng_() % 10;
        if (kind < 2) return out;  // empty
        const std::size_t count = 1 + rng_() % 3;
        for (std::size_t k = 0; k < count; ++k) {
            std::uint64_t t;
            if (kind == 2 && !side.given.empty()) {
                // A revision: a cached time again (replaced), or a new one
                // before the newest (inserted); mostly near the newest, where
                // the windows still pending read, now and then anywhere.
                const bool recent = rng_() % 4 != 0;
                if (rng_() % 2 == 0) {
                    const std::size_t n = side.given.size();
                    t = side.given[recent ? n - 1 - rng_() % std::min<std::size_t>(n, 6) : rng_() % n];
                } else {
                    const std::uint64_t back = recent ? std::min<std::uint64_t>(side.clock, 2000) : side.clock;
                    t = side.clock - 50 * (rng_() % (back / 50 + 1));
                }
            } else {
                side.clock += rng_() % 5 == 0 ? 100 + 50 * (rng_() % 4) : 250 * (1 + rng_() % 2);
                t = side.clock;
            }
            side.given.push_back(t);
            out.push_back({Duration::from_millis(t), value<T>()});
        }
        if (out.size() > 1 && rng_() % 6 == 0) std::swap(out.front(), out.back());  // out of time order
        return out;
    }

    template <typename T>
    T value() {
        if constexpr (std::is_same_v<T, bool>) {
            return rng_() % 2 == 0;
        } else if constexpr (std::is_same_v<T, double>) {
            return number();
        } else {
            const double lo = number();
            return rng_() % 3 == 0 ? I{lo, lo} : I{lo, number()};  // settled now and then
        }
    }

    // Mostly ordinary numbers, so that windows are decided by values too,
    // not only by the special ones.
    double number() {
        if (mostly_nan_ && rng_() % 4 != 0) return kNaNs[rng_() % std::size(kNaNs)];
        if (rng_() % 3 == 0) return kNumbers[rng_() % std::size(kNumbers)];
        return static_cast<double>(static_cast<int>(rng_() % 9) - 4) / 2.0;
    }

    std::mt19937_64 rng_;
    bool mostly_nan_ = false;
};

template <typename T, EvaluationMode M, typename Route>
std::unique_ptr<Operator<T>> node_for(const Script<T>& s) {
    auto child = [](const std::deque<typename Script<T>::Reply>& replies, std::pair<Duration, Duration> delays) {
        return std::make_unique<ScriptedNode<T>>(replies, NameSet{}, Duration{}, delays);
    };
    return std::make_unique<UntilOperator<T, M, Route>>(s.interval, child(s.left, s.left_delays),
                                                             child(s.right, s.right_delays));
}

// Where the two records differ, or empty: the route changes how windows
// are valued, never what the record keeps.
template <typename T>
std::string state_difference(const UntilRecord<T>& a, const UntilRecord<T>& b) {
    if (a.pending_times.size() != b.pending_times.size()) return "pending sizes";
    for (std::size_t i = 0; i < a.pending_times.size(); ++i) {
        if (a.pending_times[i] != b.pending_times[i]) return "pending time " + std::to_string(i);
    }
    if (a.last_final_time != b.last_final_time) return "last final time";
    if (a.left.cache.size() != b.left.cache.size() || a.right.cache.size() != b.right.cache.size()) {
        return "cache sizes";
    }
    return {};
}

template <typename T, EvaluationMode M>
void check_case(std::uint64_t seed, RouteTotals& totals) {
    ScriptMaker maker(seed);
    const Script<T> s = maker.make<T>();
    using RouteNode = UntilOperator<T, M, UntilSweepRoute<M>>;
    using ReferenceNode = UntilOperator<T, M, ReferenceRoute>;
    expect_route_matches_reference<T>(
        node_for<T, M, UntilSweepRoute<M>>(s), node_for<T, M, ReferenceRoute>(s),
        {seed, s.steps.size(), s.clone_at, s.reset_at},
        [&s](std::size_t i) { return Step<double>{intern_name("x"), 0.0, s.steps[i]}; },
        [](const Operator<T>& route, const Operator<T>& reference) {
            return state_difference(static_cast<const RouteNode&>(route).record(),
                                    static_cast<const ReferenceNode&>(reference).record());
        },
        [&s](std::size_t i) { return script_text(s, i); }, totals);
}

template <typename T, EvaluationMode M>
void check_cases() {
    const RandomRunLength run = random_run_length();
    RouteTotals totals;
    for (std::uint64_t i = 0; i < run.iterations; ++i) {
        check_case<T, M>(run.first_seed + i, totals);
        if (testing::Test::HasFatalFailure()) return;
    }
    // The scripts decide windows, not only stop at the first pending time.
    EXPECT_GT(totals.outputs, totals.updates / 4);
}

// On a stream in time order without revisions the sweep never goes back to
// the caches: it is built once, at the first window, and then follows them.
template <typename T, EvaluationMode M>
void check_built_once(double start) {
    UntilOperator<T, M> node({seconds_to_duration(start), Duration::from_secs(2)}, gt<T>("x", 0.0), gt<T>("y", 0.0));
    node.get_signal_identifiers();
    std::size_t outputs = 0;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        const Duration t = Duration::from_millis(100 * i);
        for (const char* signal : {"x", "y"}) {
            const double v = std::sin(0.05 * static_cast<double>(i) + (signal[0] == 'y' ? 1.0 : 0.0));
            std::vector<Step<T>> out;
            node.update({intern_name(signal), v, t}, out);
            outputs += out.size();
        }
    }
    EXPECT_GT(outputs, 4900u);
    if constexpr (M == EvaluationMode::Delayed) {
        EXPECT_EQ(node.route().template sweep<T>().rebuilds(), 1u);
    } else {
        EXPECT_EQ(node.route().cursors().rebuilds(), 1u);
    }
}

TEST(UntilSweep, FollowsAnOrderedStreamWithoutRebuilding) {
    for (const double start : {0.0, 0.5}) {
        check_built_once<bool, EvaluationMode::Delayed>(start);
        check_built_once<double, EvaluationMode::Delayed>(start);
        check_built_once<bool, EvaluationMode::Eager>(start);
    }
}

TEST(UntilSweepRouteAgainstReference, DelayedBool) { check_cases<bool, EvaluationMode::Delayed>(); }
TEST(UntilSweepRouteAgainstReference, DelayedF64) { check_cases<double, EvaluationMode::Delayed>(); }
TEST(UntilSweepRouteAgainstReference, EagerBool) { check_cases<bool, EvaluationMode::Eager>(); }
TEST(UntilSweepRouteAgainstReference, RosiIntervals) { check_cases<I, EvaluationMode::Rosi>(); }

}  // namespace
}  // namespace wexla
