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
#include "operators/eventually_always/evaluation_context.hpp"
#include "operators/finished.hpp"
#include "operators/memory_figures.hpp"
#include "operators/operand.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/window/insert_sorted_time.hpp"
#include "ring_buffer/ring_buffer.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// The record of F[start, end](phi) and G[start, end](phi) and the steps every
// evaluation mode shares: the child's outputs with their marks, the intake
// with the scheduling of evaluation times and the wedge, the contexts of the
// two passes, retirement and pruning.
//
// The evaluation times are the breakpoints of the windowed fold: the child's
// output times, and the same shifted back by start and by end.
//
// The cache is kept a monotone wedge (except under Rosi, see take_in):
// an in-order sample drops the samples it dominates as long as every pending
// window that holds them reaches it. Past `monotone_after` the first sample
// of a window then decides its fold.
//
// Kind is EventuallyPolicy or AlwaysPolicy.
template <OutputValueType T, typename Kind>
struct UnaryTemporalRecord {
    // Aborts with "overflow when adding durations" when the child's depth plus
    // the interval's end does not fit.
    UnaryTemporalRecord(TimeInterval window, std::unique_ptr<Operator<T>> phi)
        : operand(std::move(phi)),
          depth(operand.depth + window.end),
          interval(window),
          width(saturating_sub(window.end, window.start)) {}

    // The child, its outputs taken in (the cache) and its settled mark, which
    // only rises until a reset.
    Operand<T> operand;
    TimeQueue pending_times;  // strictly ascending: the times not yet final
    Duration depth;
    TimeInterval interval;
    Duration width;  // end - start, 0 when start is later
    std::optional<Duration> first_timestamp;
    std::optional<Duration> last_final_time;
    // The latest time ever retired. last_final_time moves back when a
    // revision brings an earlier time back and it retires again; every time
    // up to this one has been retired once.
    std::optional<Duration> retired_through;
    std::optional<Duration> monotone_after;

    // The node's update (composite_node.hpp) may have a pass before intake.
    static constexpr bool kPassBeforeIntake = true;

    // The child's outputs for the step and its decision delays of this call,
    // which only the interval pass reads: the other modes get zero. Unless
    // the child's delays are fixed (asked once; they never abort), they are
    // asked in every mode and on every update all the same: their sums abort
    // the call on overflow in any mode, and an Until below carries the lag
    // of its operands, which moves.
    template <EvaluationMode M>
    std::pair<Duration, Duration> collect(const Step<double>& step) {
        operand.template collect<M == EvaluationMode::Rosi>(step);
        if constexpr (M == EvaluationMode::Rosi) {
            return operand.delays();
        } else {
            if (!operand.fixed_delays) operand.child->decision_delays();
            return {};
        }
    }

    // The context of the pass before intake, when it has anything to do: the
    // windows that end before the first new output (less the child's own
    // reach) are as known as they will be. (A pass whose earliest pending
    // time reaches the limit returns nothing and changes nothing: the steady
    // state skips it.)
    template <EvaluationMode M>
    std::optional<EvaluationContext> context_before_intake(std::pair<Duration, Duration> delays) const {
        if (operand.outputs.empty()) return std::nullopt;
        const Duration first = operand.outputs.front().timestamp;
        const std::optional<Duration> limit = limit_before_intake(first);
        if (!limit) return std::nullopt;
        // The cache does not hold this call's outputs yet, and the child
        // makes final in this call what its inputs decide now, so the
        // inputs' frontier waits for the pass after intake.
        return EvaluationContext{limit, monotone_after, interval, first, final_until<M>(first, delays, false), delays};
    }

    // The limit of the pass before intake when the child's first new output
    // is at `first`: none when the pass has nothing to do.
    std::optional<Duration> limit_before_intake(Duration first) const {
        if (first < depth) return std::nullopt;
        const Duration limit = saturating_sub(first, depth);
        if (pending_times.empty() || !(pending_times.front() < limit)) return std::nullopt;
        return limit;
    }

    // The context of the pass after intake, over the whole cache.
    //
    // The cache's newest timestamp is the child's latest one (every output
    // goes into the cache, pruning keeps the back sample, and a wedge pop is
    // followed by the later sample that caused it), and an empty cache has
    // none. It is read from the marks: the back sample was stored by the
    // intake a moment ago, by stores narrower than a load of the whole
    // timestamp, which the processor cannot serve from them: a stall on
    // every update.
    template <EvaluationMode M>
    EvaluationContext context_after_intake(std::pair<Duration, Duration> delays) const {
        const Duration known_until = operand.marks.latest_or_zero();
        return {std::nullopt, monotone_after, interval, known_until, final_until<M>(known_until, delays, true), delays};
    }

    template <EvaluationMode M>
    EvaluationContext context_after_intake(std::pair<Duration, Duration> delays,
                                           const Step<double>& /*step*/) const {
        return context_after_intake<M>(delays);
    }

    // How far the child's data, present up to known_until, is final: up to
    // its latest settled output (none before the first), and in the interval
    // mode no later than its settled frontier, since the child still revises
    // its outputs up to its revision reach behind its latest time.
    // In that mode, with `by_inputs`, it is also final up to the child's
    // depth behind how far its inputs have arrived (InputHorizon), whatever
    // it has settled.
    template <EvaluationMode M>
    std::optional<Duration> final_until(Duration known_until, std::pair<Duration, Duration> delays,
                                        bool by_inputs) const {
        if constexpr (M == EvaluationMode::Rosi) {
            return interval_final_until(known_until, delays, by_inputs);
        } else {
            if (!operand.marks.settled) return std::nullopt;
            return std::min(known_until, *operand.marks.settled);
        }
    }

    // Kept out of the flattened update, whose frame every level of a nested
    // formula takes.
    [[gnu::noinline]] std::optional<Duration> interval_final_until(Duration known_until,
                                                                   std::pair<Duration, Duration> delays,
                                                                   bool by_inputs) const {
        std::optional<Duration> by_settled;
        if (operand.marks.settled) {
            const Duration present = std::min(known_until, *operand.marks.settled);
            by_settled = settled_frontier(present, known_until, revision_reach(delays, operand.depth));
        }
        if (!by_inputs) return by_settled;
        return later_frontier(by_settled, input_frontier(operand.horizon.reached(), operand.depth, known_until));
    }

    // Takes the child's new outputs into the cache, in list order, scheduling
    // the evaluation times each one touches. An in-order output pops the
    // samples it dominates, except under Rosi: the children of that mode
    // return earlier times again, and a popped sample that comes back is
    // inserted out of order and reschedules retired times, which the samples
    // popped beside it no longer reach. Its pass folds every window sample by
    // sample anyway.
    template <EvaluationMode M>
    bool take_in(std::pair<Duration, Duration> /*delays*/) {
        for (const Step<T>& o : operand.outputs) {
            if (!operand.cache.empty() && o.timestamp <= operand.cache.back().timestamp) {
                take_out_of_order<M>(o);
            } else {
                take_in_order(o, M != EvaluationMode::Rosi);
            }
        }
        return true;
    }

    // After a pass: the first `final_count` pending times were returned as
    // final (always a prefix). They leave the queue, and the last of them
    // becomes the last final time.
    void retire(const Finished& finished) {
        const std::size_t final_count = finished.final_count;
        if (final_count == 0) return;
        last_final_time = pending_times[final_count - 1];
        retired_through = retired_through ? later_of(*retired_through, *last_final_time) : *last_final_time;
        pending_times.drop_front(final_count);
    }

    // Keeps the last `depth` of samples before the newest one, and the sample
    // holding at the earlier of the earliest pending time and the start of the
    // last window the final data (the pass's settled_until) can complete, with
    // everything after it.
    //
    // In the interval mode the final data ends at the settled frontier, not
    // at the latest settled output: the child may still return a new time
    // after it, which schedules the times whose windows hold it, and their
    // windows start where the sample holding there must still be cached.
    void prune(const EvaluationContext& after) {
        const Duration p = saturating_sub(after.settled_until.value_or(Duration::zero()), width);
        const Duration protect = pending_times.empty() ? p : earlier_of(p, pending_times.front());
        operand.cache.prune_keeping(depth, protect);
    }

    // After the pass after intake.
    void retire_and_prune(const Finished& finished, const EvaluationContext& after) {
        retire(finished);
        prune(after);
    }

    // The node keeps no routing set: every input step goes to the child.
    // It keeps the names only to tell how far the child's inputs have arrived.
    NameSet get_signal_identifiers() {
        NameSet names = operand.child->get_signal_identifiers();
        operand.horizon.add(names);
        return names;
    }

    std::pair<Duration, Duration> decision_delays() const {
        return Kind::decision_delays(operand.delays(), interval);
    }
    bool has_fixed_decision_delays() const { return operand.fixed_delays_fit({interval.start, interval.end}); }

    // Back to the state after construction, the settled mark included: the
    // child is reset too, and its new stream settles from scratch (a mark
    // kept from the old stream would take the new one's values as final up
    // to there). Depth and interval stay.
    void reset() {
        operand.cache.clear();
        operand.marks = {};
        operand.horizon.reset();
        pending_times.clear();
        first_timestamp.reset();
        last_final_time.reset();
        retired_through.reset();
        monotone_after.reset();
        operand.child->reset();
    }

    std::size_t memory_estimate() const {
        return MemoryFigures::kUnaryTemporalOperator + operand.cache.capacity() * kStepSize<T> +
               MemoryFigures::kPerPendingTime * pending_times.capacity() + operand.child->memory_estimate();
    }

    void fmt(std::string& out) const {
        out += Kind::kOpening;
        append_interval_bounds(out, interval);
        out += "](";
        operand.child->fmt(out);
        out += ')';
    }

    // The steps of the intake of one in-order output, which the in-order
    // route (in_order_route.hpp) takes one by one.

    // A zero shift gives t itself, which is in the queue already.
    void schedule_shifted(Duration t, Duration shift, Duration first, const std::optional<Duration>& bound) {
        if (shift.is_zero() || t < shift) return;
        const Duration c = saturating_sub(t, shift);
        // With regular sampling t - end is usually the earliest pending time
        // itself, which the queue holds already: asked first, since a time
        // already queued changes nothing whatever the tests below say.
        if (!pending_times.empty() && pending_times.front() == c) return;
        if (c < first || (bound.has_value() && c <= *bound)) return;
        insert_sorted_time(pending_times, c);
    }

    // The wedge step for an in-order sample o. The samples o dominates go from
    // the back while o lies within the earliest pending window's reach (every
    // window that holds them then holds o). Beyond that reach a dominated back
    // sample stays for the windows that end before o, and the wedge is broken
    // there. front + end is computed only for a dominated sample, so only then
    // can it abort.
    void prune_dominated(const Step<T>& o) {
        RingBuffer<T>& cache = operand.cache;
        if (cache.empty() || !Kind::template dominates<T>(o.value, cache.back().value)) return;
        const bool within_reach = !pending_times.empty() && o.timestamp <= pending_times.front() + interval.end;
        if (!within_reach) {
            raise_monotone_after(cache.back().timestamp);
            return;
        }
        do {
            cache.pop_back();
        } while (!cache.empty() && Kind::template dominates<T>(o.value, cache.back().value));
    }

private:
    // A revision of the child's past. A new timestamp reschedules its times
    // even at or before the last retired one, so retired verdicts can be
    // returned again; a replaced value at a cached timestamp schedules
    // nothing. Either way the cache may now break the wedge up to o.
    //
    // In the interval mode a time at or before the latest one ever retired
    // (not the last final time, which such a return moves back) is scheduled
    // only while the cache still holds the sample its window starts from:
    // evaluated from a cache pruned since, the window would lose its start.
    // Its window lay within the child's settled frontier, where the child
    // revises nothing, so such a time only restates the value held (a True
    // or False leaf answers every step, and steps of different signals come
    // out of time order); leaving it out loses nothing.
    template <EvaluationMode M>
    [[gnu::noinline, gnu::cold]] void take_out_of_order(const Step<T>& o) {
        const Step<T>* held = operand.cache.value_at(o.timestamp);
        if (held == nullptr || held->timestamp != o.timestamp) {
            if (!first_timestamp.has_value()) first_timestamp = o.timestamp;
            if constexpr (M == EvaluationMode::Rosi) {
                schedule_while_readable(o.timestamp, *first_timestamp);
            } else {
                schedule_evaluation_times(o.timestamp, *first_timestamp, std::nullopt);
            }
        }
        raise_monotone_after(o.timestamp);
        operand.cache.add(o);
    }

    // schedule_evaluation_times without a bound, for an out-of-order t about
    // to be cached, leaving out the retired times whose window start the
    // cache no longer holds.
    void schedule_while_readable(Duration t, Duration first) {
        const Duration front = operand.cache.empty() ? t : std::min(operand.cache.front().timestamp, t);
        const auto readable = [&](Duration c) {
            return !retired_through || c > *retired_through || front <= c + interval.start;
        };
        if (readable(t)) insert_sorted_time(pending_times, t);
        for (const Duration shift : {interval.start, interval.end}) {
            if (shift.is_zero() || t < shift) continue;
            const Duration c = saturating_sub(t, shift);
            if (c >= first && readable(c)) insert_sorted_time(pending_times, c);
        }
    }

    void take_in_order(const Step<T>& o, bool wedge) {
        if (!first_timestamp.has_value()) first_timestamp = o.timestamp;
        schedule_evaluation_times(o.timestamp, *first_timestamp, last_final_time);
        if (wedge) prune_dominated(o);
        // An append: an open-ended back sample now ends at o (one left by a
        // wedge pop keeps its shorter validity, so the gap holds nothing).
        operand.cache.add(o);
    }

    // t itself always; t - start and t - end when they are not before the
    // first child output and (with a bound) later than it.
    void schedule_evaluation_times(Duration t, Duration first, const std::optional<Duration>& bound) {
        insert_sorted_time(pending_times, t);
        schedule_shifted(t, interval.start, first, bound);
        schedule_shifted(t, interval.end, first, bound);
    }

    void raise_monotone_after(Duration t) { monotone_after = monotone_after ? std::max(*monotone_after, t) : t; }
};

// The evaluation pass of one mode of the Eventually/Always node, with the
// state that mode alone keeps. Each mode's `evaluate(record, context, out)`
// walks the pending times from the front, appends the pass's verdicts to
// `out` in ascending time order and returns a Finished with how many pending
// times (a prefix of the queue) it returned as final; `reset` clears the
// mode's own state.
template <EvaluationMode M, OutputValueType T, typename Kind>
class UnaryTemporalEvaluation;

}  // namespace wexla
