// The Eventually/Always node's in-order route against the reference route
// (route_against_reference.hpp): two nodes of one mode take the same
// scripted child and the same steps, and besides the same outputs must hold
// the same state after every update: the cache sample by sample, the pending
// times, the operand's marks, and the record's first timestamp, last final
// time and monotone mark.
//
// The scripts are mostly what the in-order update serves (one output per
// update, later than the last) and now and then what it hands over: empty
// replies, several outputs, revisions of cached times, outputs out of list
// order, a child deep enough for the pass before intake to run, times near
// the largest Duration where the window bounds overflow, and a clone and a
// reset in the middle of the stream.
//
// WEXLA_DIFFERENTIAL_ITERATIONS sets the number of cases per mode (default
// 400) and WEXLA_DIFFERENTIAL_SEED the first seed; case i uses seed + i.

#include <gtest/gtest.h>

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
#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/output_bits.hpp"
#include "operators/route_against_reference.hpp"
#include "operators/test_nodes.hpp"

namespace wexla {
namespace {

template <typename T>
struct Script {
    using Reply = typename ScriptedNode<T>::Reply;
    TimeInterval interval;
    Duration child_depth;
    std::deque<Reply> replies;
    std::size_t clone_at;
    std::size_t reset_at;
    std::size_t in_order_updates = 0;  // replies of exactly one output later than every earlier one
};

template <typename T>
std::string script_text(const Script<T>& s, std::size_t through) {
    std::string text = "window [" + debug_duration(s.interval.start) + ", " + debug_duration(s.interval.end) +
                       "], child depth " + debug_duration(s.child_depth) + ", clone at " +
                       std::to_string(s.clone_at) + ", reset at " + std::to_string(s.reset_at) + "\n";
    for (std::size_t i = 0; i <= through && i < s.replies.size(); ++i) {
        text += "  update " + std::to_string(i) + ":";
        for (const auto& [t, v] : s.replies[i]) text += " " + debug_duration(t) + "=" + value_text(v);
        text += "\n";
    }
    return text;
}

template <typename T>
class ScriptMaker {
public:
    explicit ScriptMaker(std::uint64_t seed) : rng_(seed) {}

    Script<T> make() {
        // (start, end) in milliseconds: start 0, start = end, start after end,
        // ends off the 250 ms grid the samples mostly keep to.
        static constexpr std::pair<std::uint64_t, std::uint64_t> kWindows[] = {
            {0, 0}, {0, 250}, {0, 1000}, {250, 250}, {500, 1300}, {0, 2500}, {1000, 1000}, {300, 800},
            {1300, 500}, {0, 10000}};
        static constexpr std::uint64_t kDepths[] = {0, 0, 0, 1000, 3000};
        Script<T> s;
        const auto& [start, end] = kWindows[rng_() % std::size(kWindows)];
        s.interval = {Duration::from_millis(start), Duration::from_millis(end)};
        s.child_depth = Duration::from_millis(kDepths[rng_() % std::size(kDepths)]);
        // One case in eight runs its stream up to the largest Duration, where
        // some window's end no longer fits.
        const bool near_max = rng_() % 8 == 0;
        origin_ = near_max ? Duration{std::numeric_limits<std::uint64_t>::max() - 3, 0} : Duration{};
        clock_ms_ = rng_() % 3 * 250;
        given_.clear();
        const std::size_t updates = 10 + rng_() % 150;
        std::optional<std::uint64_t> newest;
        for (std::size_t i = 0; i < updates; ++i) {
            typename Script<T>::Reply reply = this->reply(near_max);
            if (reply.size() == 1 && (!newest || reply.front().first > at(*newest))) ++s.in_order_updates;
            for (const auto& [t, v] : reply) {
                const std::uint64_t ms = (t.secs - origin_.secs) * 1000 + t.nanos / 1'000'000;
                if (!newest || ms > *newest) newest = ms;
            }
            s.replies.push_back(std::move(reply));
        }
        s.clone_at = rng_() % (2 * updates);
        s.reset_at = rng_() % (3 * updates);
        return s;
    }

private:
    Duration at(std::uint64_t ms) const { return checked_add(origin_, Duration::from_millis(ms)); }

    typename Script<T>::Reply reply(bool near_max) {
        typename Script<T>::Reply out;
        const unsigned kind = rng_() % 16;
        if (kind == 0) return out;  // empty
        // Near the largest Duration the stream keeps within 3 s of it.
        if (near_max && clock_ms_ > 2500) return out;
        const std::size_t count = kind == 1 ? 2 + rng_() % 2 : 1;
        for (std::size_t k = 0; k < count; ++k) {
            std::uint64_t ms;
            if (kind == 2 && !given_.empty()) {
                // A revision: a cached time again, or a new one before the newest.
                ms = rng_() % 2 == 0 ? given_[given_.size() - 1 - rng_() % std::min<std::size_t>(given_.size(), 6)]
                                     : clock_ms_ - std::min<std::uint64_t>(clock_ms_, 50 * (rng_() % 20));
            } else {
                // Mostly the regular grid, now and then a short or a long gap.
                const unsigned gap = rng_() % 8;
                clock_ms_ += near_max ? 50 : gap == 0 ? 100 : gap == 1 ? 1750 : 250;
                ms = clock_ms_;
            }
            given_.push_back(ms);
            out.push_back({at(ms), value()});
        }
        if (out.size() > 1 && rng_() % 4 == 0) std::swap(out.front(), out.back());  // out of list order
        return out;
    }

    T value() {
        if constexpr (std::is_same_v<T, bool>) {
            return rng_() % 2 == 0;
        } else {
            // Few distinct values, so that ties (which pop) are common; NaNs,
            // zeros of both signs and the infinities, which Eager verdicts
            // absorb.
            static const double kValues[] = {-1.0, 0.0, -0.0, 0.5, 1.0, 2.0,
                                             std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity()};
            if (rng_() % 2 == 0) return static_cast<double>(rng_() % 5) / 4.0;
            return kValues[rng_() % std::size(kValues)];
        }
    }

    std::mt19937_64 rng_;
    Duration origin_;
    std::uint64_t clock_ms_ = 0;
    std::vector<std::uint64_t> given_;
};

template <typename T, EvaluationMode M, typename Kind, typename Route>
std::unique_ptr<UnaryTemporalOperator<T, M, Kind, Route>> node_for(const Script<T>& s) {
    return std::make_unique<UnaryTemporalOperator<T, M, Kind, Route>>(
        s.interval, std::make_unique<ScriptedNode<T>>(s.replies, NameSet{}, s.child_depth));
}

// Where the two records differ, or empty.
template <typename T, typename Kind>
std::string state_difference(const UnaryTemporalRecord<T, Kind>& a, const UnaryTemporalRecord<T, Kind>& b) {
    const RingBuffer<T>& ca = a.operand.cache;
    const RingBuffer<T>& cb = b.operand.cache;
    if (ca.size() != cb.size()) return "cache sizes";
    for (std::size_t i = 0; i < ca.size(); ++i) {
        if (ca[i].timestamp != cb[i].timestamp || ca[i].valid_until != cb[i].valid_until ||
            !same_bits(ca[i].value, cb[i].value) || !(ca[i].signal == cb[i].signal)) {
            return "cache sample " + std::to_string(i);
        }
    }
    if (a.pending_times.size() != b.pending_times.size()) return "pending sizes";
    for (std::size_t i = 0; i < a.pending_times.size(); ++i) {
        if (a.pending_times[i] != b.pending_times[i]) return "pending time " + std::to_string(i);
    }
    if (a.first_timestamp != b.first_timestamp) return "first timestamp";
    if (a.last_final_time != b.last_final_time) return "last final time";
    if (a.monotone_after != b.monotone_after) return "monotone_after";
    if (a.operand.marks.latest != b.operand.marks.latest || a.operand.marks.settled != b.operand.marks.settled) {
        return "marks";
    }
    return {};
}

template <typename T, EvaluationMode M, typename Kind>
void check_case(std::uint64_t seed, RouteTotals& totals, std::size_t& in_order_updates) {
    ScriptMaker<T> maker(seed);
    const Script<T> s = maker.make();
    in_order_updates += s.in_order_updates;
    using RouteNode = UnaryTemporalOperator<T, M, Kind, InOrderRoute>;
    using ReferenceNode = UnaryTemporalOperator<T, M, Kind, ReferenceRoute>;
    expect_route_matches_reference<T>(
        node_for<T, M, Kind, InOrderRoute>(s), node_for<T, M, Kind, ReferenceRoute>(s),
        {seed, s.replies.size(), s.clone_at, s.reset_at},
        [](std::size_t) { return Step<double>{intern_name("x"), 0.0, Duration{}}; },
        [](const Operator<T>& route, const Operator<T>& reference) {
            return state_difference(static_cast<const RouteNode&>(route).record(),
                                    static_cast<const ReferenceNode&>(reference).record());
        },
        [&s](std::size_t i) { return script_text(s, i); }, totals);
}

template <typename T, EvaluationMode M, typename Kind>
void check_cases() {
    const RandomRunLength run = random_run_length();
    RouteTotals totals;
    std::size_t in_order_updates = 0;
    for (std::uint64_t i = 0; i < run.iterations; ++i) {
        check_case<T, M, Kind>(run.first_seed + i, totals, in_order_updates);
        if (testing::Test::HasFatalFailure()) return;
    }
    // The cases reach the in-order update often, decide windows, and some
    // end in an overflow.
    EXPECT_GT(in_order_updates, 20 * run.iterations);
    EXPECT_GT(totals.outputs, 20 * run.iterations);
    if (run.iterations >= 100) {
        EXPECT_GT(totals.aborted, 0u);
    }
}

using F = EventuallyPolicy;
using G = AlwaysPolicy;
constexpr EvaluationMode kDelayed = EvaluationMode::Delayed;
constexpr EvaluationMode kEager = EvaluationMode::Eager;

TEST(InOrderRouteAgainstReference, DelayedBool) {
    check_cases<bool, kDelayed, F>();
    check_cases<bool, kDelayed, G>();
}
TEST(InOrderRouteAgainstReference, DelayedF64) {
    check_cases<double, kDelayed, F>();
    check_cases<double, kDelayed, G>();
}
TEST(InOrderRouteAgainstReference, EagerBool) {
    check_cases<bool, kEager, F>();
    check_cases<bool, kEager, G>();
}
TEST(InOrderRouteAgainstReference, EagerF64) {
    check_cases<double, kEager, F>();
    check_cases<double, kEager, G>();
}

// A case the random run once found: an earlier update took outputs out of
// list order, so its pass had the child's data present only up to the last
// of them, short of the newest sample. A window whose start lay beyond that
// was left undecided there, and is decided by the next in-order output
// although that output is not absorbing: the value held at its start now
// counts.
TEST(InOrderRouteAgainstReference, EagerCasesFoundByTheRandomRun) {
    RouteTotals totals;
    std::size_t in_order_updates = 0;
    check_case<bool, kEager, F>(5686, totals, in_order_updates);
    check_case<bool, kEager, G>(5686, totals, in_order_updates);
}

}  // namespace
}  // namespace wexla
