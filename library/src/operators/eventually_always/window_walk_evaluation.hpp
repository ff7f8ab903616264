#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/evaluation_context.hpp"
#include "operators/eventually_always/unary_temporal_policy.hpp"
#include "operators/eventually_always/unary_temporal_record.hpp"
#include "operators/finished.hpp"
#include "operators/output_value.hpp"
#include "operators/window/partition_point_from_ends.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// The fold of the child's values over [ta, tb], both ends included, under
// zero-order hold: the value held at ta together with every sample inside.
// Empty (unknown) when neither exists. Pure.
//
// Past monotone_after the cache is a wedge (no sample dominated by a later
// one), so the first sample of the window decides the fold of all of its
// samples: two lookups per window whatever its length. Windows that start at
// or before monotone_after, and every window of the interval forms, are
// folded sample by sample.
template <typename Kind, OutputValueType T>
std::optional<T> window_aggregate(const RingBuffer<T>& cache, Duration ta, Duration tb,
                                  const EvaluationContext& context) {
    // next: the index of the first sample not earlier than ta (`after`);
    // `before` is the one preceding it. The earliest pending window sits near
    // the front of the cache, where the search from the ends is quickest.
    // Past monotone_after a bool cache holds a sample or two. One of numbers
    // can hold a whole window, and pruning keeps the last `depth` of samples
    // before the newest: with regular samples and windows that start at
    // their time, one sample before the next window due. Its start is then
    // the second sample, which is asked first.
    constexpr bool kSecondFirst = !std::is_same_v<T, bool>;
    const std::size_t n = cache.size();
    const std::size_t next =
        partition_point_from_ends<kSecondFirst>(n, [&](std::size_t i) { return cache[i].timestamp < ta; });

    const Step<T>* after = next < n ? &cache[next] : nullptr;

    // The value held at ta. Only data up to known_until is present; a sample
    // whose validity ended before ta (cut short by a wedge pop) holds nothing.
    std::optional<T> held;
    if (ta <= context.known_until) {
        if (const Step<T>* s = cache.holding_at(next, ta)) held = s->value;
    }

    // The samples inside the window, whatever known_until is. With tb before
    // ta (an interval whose start is after its end) there are none.
    std::optional<T> inside;
    if (!kWedgeDecidesFold<T> || (context.monotone_after.has_value() && ta <= *context.monotone_after)) {
        for (std::size_t i = next; i < n && cache[i].timestamp <= tb; ++i) {
            inside = inside.has_value() ? Kind::template fold<T>(*inside, cache[i].value) : cache[i].value;
        }
    } else if (after != nullptr && after->timestamp <= tb) {
        inside = after->value;
    }

    // A sample exactly at ta is both; the fold is idempotent.
    if (!held.has_value()) return inside;
    if (!inside.has_value()) return held;
    return Kind::template fold<T>(*held, *inside);
}

// The Delayed and the Eager pass: pending times earliest first, up to the
// context's limit, each given its verdict by the mode's rule over the window
// fold or left waiting, which stops the walk; the returned times are thus a
// prefix of the queue, all of them final. The window bounds are computed
// before the rule looks at them: a bound beyond the largest Duration aborts
// even for a window not yet due.
//
// A mode that keeps track of where its passes stop (the Eager one) hides
// begin_pass and left_waiting, which the walk calls at its start and where
// it stops for want of a verdict.
template <OutputValueType T, typename Kind, typename Rule>
class WindowWalk {
public:
    Finished evaluate(const UnaryTemporalRecord<T, Kind>& node, const EvaluationContext& context,
                      std::vector<Step<T>>& out) {
        Rule& rule = static_cast<Rule&>(*this);
        rule.begin_pass();
        std::size_t returned = 0;
        for (; returned < node.pending_times.size(); ++returned) {
            const Duration t = node.pending_times[returned];
            if (context.limit.has_value() && t >= *context.limit) break;
            const Duration ta = t + context.interval.start;
            const Duration tb = t + context.interval.end;
            const std::optional<T> value = Rule::verdict(node.operand.cache, ta, tb, context);
            if (!value.has_value()) {
                rule.left_waiting(t, ta, tb, context);
                break;
            }
            out.push_back(output_step(*value, t));
        }
        return {.final_count = returned};
    }

    void reset() {}

protected:
    void begin_pass() {}
    void left_waiting(Duration, Duration, Duration, const EvaluationContext&) {}
};

// Delayed: a verdict once the whole window is final, which is as far as the
// child's data is present; a later pending window ends later, so it is not
// complete either.
template <OutputValueType T, typename Kind>
class UnaryTemporalEvaluation<EvaluationMode::Delayed, T, Kind>
    : public WindowWalk<T, Kind, UnaryTemporalEvaluation<EvaluationMode::Delayed, T, Kind>> {
public:
    static std::optional<T> verdict(const RingBuffer<T>& cache, Duration ta, Duration tb, const EvaluationContext& c) {
        if (tb > c.known_until) return std::nullopt;
        return window_aggregate<Kind>(cache, ta, tb, c).value_or(Kind::template neutral<T>());
    }
};

// Eager: as Delayed, and besides a verdict for an incomplete window that
// already holds the absorbing value: no later sample can change it. The walk
// stops at the first time that is neither, even if later windows are decided.
//
// The mode also remembers where its last pass stopped for want of a verdict,
// so that the in-order update can tell when the next pass would stop there
// again without folding the window (see still_waiting).
template <OutputValueType T, typename Kind>
class UnaryTemporalEvaluation<EvaluationMode::Eager, T, Kind>
    : public WindowWalk<T, Kind, UnaryTemporalEvaluation<EvaluationMode::Eager, T, Kind>> {
    using Walk = WindowWalk<T, Kind, UnaryTemporalEvaluation>;

public:
    static std::optional<T> verdict(const RingBuffer<T>& cache, Duration ta, Duration tb, const EvaluationContext& c) {
        const bool complete = tb <= c.known_until;
        const std::optional<T> value = window_aggregate<Kind>(cache, ta, tb, c);
        if (!value.has_value()) return complete ? std::optional<T>(Kind::template neutral<T>()) : std::nullopt;
        if (complete || *value == Kind::template absorbing<T>()) return value;
        return std::nullopt;
    }

    // Whether the pass after the in-order intake of `o` (the child's one new
    // output, now its latest) would stop at once, at the earliest pending
    // time, as the last pass did. That window was left undecided; its start
    // was within the data present then, so the value held there was part of
    // its fold already; the samples inside it are the same but o, which is
    // not absorbing; and it still ends after o. Its fold is then still not
    // absorbing and it is still incomplete. Only for bool values, whose fold
    // of two values that are not absorbing is never absorbing.
    //
    // Its bounds fit: the last pass computed them without an overflow.
    //
    // The in-order update takes the note with forget_stop before it changes
    // anything, so that an update that aborts halfway leaves none, and gives
    // it back with keep_stop when it skips the pass. It asks after its
    // intake, which leaves a pending time queued.
    bool still_waiting(const UnaryTemporalRecord<T, Kind>& node, const Step<T>& o) const {
        static_assert(std::is_same_v<T, bool>);
        return o.value != Kind::template absorbing<T>() && o.timestamp < stop_.window_end &&
               node.pending_times.front() == stop_.time;
    }

    bool forget_stop() { return std::exchange(stop_.waiting, false); }
    void keep_stop() { stop_.waiting = true; }

    void reset() { stop_.waiting = false; }

private:
    friend Walk;

    // Where the last pass stopped for want of a verdict, at a window whose
    // start lay within the data present then: the pending time and the end
    // of its window. A pass that aborts, stops at its context's limit or
    // stops at a window starting beyond its data leaves `waiting` false.
    struct Stop {
        bool waiting = false;
        Duration time;
        Duration window_end;
    };

    void begin_pass() { stop_.waiting = false; }
    void left_waiting(Duration t, Duration ta, Duration tb, const EvaluationContext& context) {
        stop_ = {ta <= context.known_until, t, tb};
    }

    Stop stop_;
};

}  // namespace wexla
