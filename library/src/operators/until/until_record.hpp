#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/number_text.hpp"
#include "core/step.hpp"
#include "core/time_interval.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/memory_figures.hpp"
#include "operators/operand.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/window/cache_positions.hpp"
#include "operators/window/insert_sorted_time.hpp"
#include "ring_buffer/ring_buffer.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// The bounds of the window of a pending time t: [t + start, t + end].
struct UntilWindow {
    Duration start;
    Duration end;
};

// The lists one update fills and the next one reuses. They hold nothing
// between calls, so a copy starts empty.
struct UntilScratch {
    UntilScratch() = default;
    UntilScratch(const UntilScratch& /*other*/) {}
    UntilScratch& operator=(const UntilScratch& /*other*/) { return *this; }
    UntilScratch(UntilScratch&&) noexcept = default;
    UntilScratch& operator=(UntilScratch&&) noexcept = default;
    ~UntilScratch() = default;

    std::vector<Duration> new_times;      // this call's child output times
    std::vector<Duration> revised_times;  // those that landed before the back of their cache
};

// The record of phi U[start, end] psi and the steps every evaluation mode
// shares: routing and intake of both children's outputs, the scheduling of
// evaluation times, and retirement with pruning. Between intake and
// retirement a mode evaluates the pending times from the front.
//
// The evaluation times are the instants at which the verdict can change: the
// children's output times, and the same shifted back by start and by end.
template <OutputValueType T>
struct UntilRecord {
    // Aborts with "overflow when adding durations" when end plus the deeper
    // child's depth does not fit.
    UntilRecord(TimeInterval window, std::unique_ptr<Operator<T>> phi, std::unique_ptr<Operator<T>> psi)
        : left(std::move(phi)), right(std::move(psi)), depth(std::max(left.depth, right.depth) + window.end),
          interval(window) {}

    // phi and psi. Their settled marks only rise until a reset.
    RoutedOperand<T> left;
    RoutedOperand<T> right;
    // Where a sweep's derived state stands in each cache between updates.
    CachePositions left_positions;
    CachePositions right_positions;
    TimeQueue pending_times;  // strictly ascending: the times not yet final
    Duration depth;
    TimeInterval interval;
    // The earliest output time of the first update that brought child
    // outputs; no earlier time is ever scheduled.
    std::optional<Duration> first_timestamp;
    // The last time a call returned as final.
    std::optional<Duration> last_final_time;
    // The queue index of the last t - start scheduled, where the next one's
    // search starts.
    std::size_t schedule_hint = 0;
    UntilScratch scratch;

    // The node's update (composite_node.hpp) has one pass, after intake.
    static constexpr bool kPassBeforeIntake = false;

    // Routes the step to the children (left first), takes their outputs in
    // and schedules the times they touch. False while either cache is still
    // empty: there is nothing to evaluate. Only the interval mode follows how
    // far the children's inputs have arrived.
    template <EvaluationMode M>
    bool collect(const Step<double>& step) {
        constexpr bool kFollowInputs = M == EvaluationMode::Rosi;
        const std::vector<Step<T>>& phi = left.template route<kFollowInputs>(step);
        const std::vector<Step<T>>& psi = right.template route<kFollowInputs>(step);

        if (interval.start > interval.end) {
            // No instant lies in [t + start, t + end], so no mode ever returns
            // a verdict: caching every output and scheduling would only grow
            // both queues for good. Each cache keeps its newest sample alone,
            // which still tells whether its child has reported since the
            // build or the last reset: once both have, the mode's evaluation
            // runs over no pending time and asks what it asks on every update
            // (under Rosi the children's delays, which may abort).
            take_newest_only(left, left_positions, phi);
            take_newest_only(right, right_positions, psi);
            return !left.cache.empty() && !right.cache.empty();
        }

        if (!phi.empty() || !psi.empty()) {
            scratch.new_times.clear();
            scratch.revised_times.clear();
            take_outputs(right, right_positions, psi);  // right first: the order revisions are seen in
            take_outputs(left, left_positions, phi);
            schedule();
        }
        return !left.cache.empty() && !right.cache.empty();
    }

    // collect has taken the outputs in.
    template <EvaluationMode M>
    static constexpr bool take_in(bool evaluates) {
        return evaluates;
    }
    // An evaluation reads the record and the step's time, which bounds the
    // instants a window is evaluated at.
    template <EvaluationMode M>
    static const Step<double>& context_after_intake(bool /*evaluates*/, const Step<double>& step) {
        return step;
    }

    // How far each child has reported, 0 while it has reported nothing. A
    // mode evaluates only while both caches hold a sample, so both have.
    Duration left_latest() const { return left.marks.latest_or_zero(); }
    Duration right_latest() const { return right.marks.latest_or_zero(); }

    // How far both children have reported (both_known_until), 0 while either
    // has reported nothing: the earlier of the two latest times above.
    Duration sync_time() const { return both_known_until(left.marks, right.marks).value_or(Duration::zero()); }

    // How far a window's candidate instants reach in the Eager and Rosi
    // modes: as far as the step or either child has reported. Steps of
    // different signals come in arrival order whatever their times, so a
    // child may have reported beyond the step's time, and a walk cut at the
    // step would miss its samples there.
    Duration candidate_reach(const Step<double>& step) const {
        return std::max({step.timestamp, left_latest(), right_latest()});
    }

    // Aborts with "overflow when adding durations" when a bound does not fit.
    UntilWindow window_of(Duration t) const { return {t + interval.start, t + interval.end}; }

    PositionedCache<T> left_positioned() const { return {left.cache, left_positions}; }
    PositionedCache<T> right_positioned() const { return {right.cache, right_positions}; }

    // Both children have reported up to the window's end.
    bool complete(const UntilWindow& window) const {
        return window.end <= left_latest() && window.end <= right_latest();
    }

    // After a mode's evaluation: the first `final_count` pending times were
    // returned as final (always a prefix). The last of them becomes the last
    // final time; the caches keep what the earliest time still pending (or
    // the last final one) can read, and the final times leave the queue.
    void retire_and_prune(const Finished& finished, const Step<double>& /*step*/) {
        const std::size_t final_count = finished.final_count;
        if (final_count > 0) last_final_time = pending_times[final_count - 1];
        Duration prune_bound = last_final_time.value_or(Duration::zero());
        if (!pending_times.empty()) prune_bound = std::min(prune_bound, pending_times.front());
        prune(left, left_positions, prune_bound);
        prune(right, right_positions, prune_bound);
        pending_times.drop_front(final_count);
        schedule_hint = final_count < schedule_hint ? schedule_hint - final_count : 0;
    }

    // Back to the state after construction, the settled marks included (the
    // children start a new stream too). Depth, interval, routing sets and
    // the storage of the queues stay.
    void reset() {
        left.cache.clear();
        right.cache.clear();
        ++left_positions.generation;
        ++right_positions.generation;
        pending_times.clear();
        left.marks = {};
        right.marks = {};
        left.horizon.reset();
        right.horizon.reset();
        first_timestamp.reset();
        last_final_time.reset();
        schedule_hint = 0;
        left.child->reset();
        right.child->reset();
    }

    // The delays carry psi's lag behind phi, which moves.
    bool has_fixed_decision_delays() const { return false; }

    std::pair<Duration, Duration> decision_delays() const {
        const auto [l0, l1] = left.delays();
        const auto [r0, r1] = right.delays();
        // Every candidate of a verdict at t reads psi from t + start on and
        // phi over [t, t + start] at least: its lower bound is final once
        // both operands' bounds are, up to t + start. (A phi term without
        // start let a consumer keep a held lower bound while phi could still
        // fall inside [t, t + start], and the verdict with it.) Its upper
        // bound needs the whole window, both operands up to t + end.
        //
        // The node's own outputs run as far as phi has reported, and psi may
        // lag behind: a consumer measures these delays against the latest
        // time the node returned, so they carry the lag as well. (Only the
        // interval mode reads the pair.)
        const Duration lower = std::max(std::max(l0, l1), std::max(r0, r1)) + interval.start;
        const Duration whole_window = std::max(std::max(l0, l1), std::max(r0, r1)) + interval.end;
        const Duration lag = saturating_sub(left_latest(), right_latest());
        return {lower + lag, std::max(lower, whole_window) + lag};
    }

    NameSet get_signal_identifiers() { return collect_signal_identifiers<T>(left, right); }

    std::size_t memory_estimate() const {
        return MemoryFigures::kUntilOperator + kStepSize<T> * (left.cache.capacity() + right.cache.capacity()) +
               MemoryFigures::kPerPendingTime * pending_times.capacity() +
               MemoryFigures::kPerName * (left.signals.room() + right.signals.room()) + left.child->memory_estimate() +
               right.child->memory_estimate();
    }

    void fmt(std::string& out) const {
        out += '(';
        left.child->fmt(out);
        out += ") U[";
        append_interval_bounds(out, interval);
        out += "] (";
        right.child->fmt(out);
        out += ')';
    }

private:
    // No window is evaluated over such a cache, so its positions are not
    // followed: a new generation tells any derived state so.
    static void take_newest_only(RoutedOperand<T>& side, CachePositions& positions,
                                 const std::vector<Step<T>>& outputs) {
        for (const Step<T>& o : outputs) side.cache.add(o);
        side.cache.prune_older_than(Duration::zero());
        if (!outputs.empty()) ++positions.generation;
    }

    // Every output goes into the cache: at a cached timestamp `add` replaces
    // the value, before the back it is inserted in time order. One that lands
    // before the back revises the child's past.
    // A sample that changes in place (inserted before the back, or a new
    // value at a cached time) starts a new generation of the cache.
    void take_outputs(RoutedOperand<T>& side, CachePositions& positions, const std::vector<Step<T>>& outputs) {
        for (const Step<T>& o : outputs) {
            scratch.new_times.push_back(o.timestamp);
            const bool in_place = !side.cache.empty() && o.timestamp <= side.cache.back().timestamp;
            const bool revised = in_place && o.timestamp < side.cache.back().timestamp;
            if (in_place) ++positions.generation;
            side.cache.add(o);
            if (revised) scratch.revised_times.push_back(o.timestamp);
        }
    }

    // For each new time t, ascending and once: t, t - start and t - end (those
    // not below zero), none earlier than first_timestamp. An in-order time is
    // never scheduled at or before the last final time; a revised one is,
    // while its window reaches past what both children have reported.
    void schedule() {
        std::vector<Duration>& times = scratch.new_times;
        std::vector<Duration>& revised = scratch.revised_times;
        // Usually one or two times, already ascending.
        if (!std::is_sorted(times.begin(), times.end())) std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        std::sort(revised.begin(), revised.end());

        const Duration sync = sync_time();
        auto next_revised = revised.begin();
        for (const Duration t : times) {
            if (!first_timestamp.has_value()) first_timestamp = t;
            while (next_revised != revised.end() && *next_revised < t) ++next_revised;
            const bool is_revised = next_revised != revised.end() && *next_revised == t;
            schedule_candidate(t, is_revised, sync);
            if (t >= interval.start) {
                schedule_candidate(saturating_sub(t, interval.start), is_revised, sync, &schedule_hint);
            }
            if (t >= interval.end) schedule_candidate(saturating_sub(t, interval.end), is_revised, sync);
        }
    }

    // t itself is usually appended, and t - end lands near the front of the
    // queue, where the plain search is quick; t - start lands inside, just
    // after the last one, which `hint` remembers.
    void schedule_candidate(Duration c, bool revised, Duration sync, std::size_t* hint = nullptr) {
        // For a revised time the window end is computed before anything else,
        // so that it aborts on overflow whether or not c is inserted.
        const bool reaches_past_sync = revised && c + interval.end > sync;
        if (c < *first_timestamp) return;
        if (reaches_past_sync || !last_final_time.has_value() || c > *last_final_time) {
            if (hint != nullptr) {
                *hint = insert_sorted_time_near(pending_times, c, *hint);
            } else {
                insert_sorted_time(pending_times, c);
            }
        }
    }

    // Pruning drops front samples only; the positions count them.
    void prune(RoutedOperand<T>& side, CachePositions& positions, Duration prune_bound) {
        const std::size_t before = side.cache.size();
        side.cache.prune_keeping(depth, prune_bound);
        positions.dropped += before - side.cache.size();
    }
};

// The evaluation of one mode by walking each window's candidate instants,
// with the state that mode alone keeps: the node's reference evaluation
// (until/reference/). Each mode's `evaluate(record, step, out)` runs after
// the intake and scheduling, applies the mode's rules over the pending times
// (UntilPass), appends the mode's outputs to `out` in ascending time order
// and returns a Finished with how many pending times (a prefix of the queue)
// it returned as final; `reset` clears the mode's own state.
template <EvaluationMode M>
class UntilWalkEvaluation;

}  // namespace wexla
