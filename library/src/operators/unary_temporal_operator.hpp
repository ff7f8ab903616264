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
#include "core/time_interval.hpp"
#include "operators/evaluation_context.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/insert_sorted_time.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/step.hpp"
#include "operators/unary_temporal_evaluation.hpp"
#include "operators/unary_temporal_policy.hpp"
#include "ring_buffer/ring_buffer.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// The node of F[start, end](phi) and G[start, end](phi): its verdict for an
// evaluation time t is the fold (Eventually: disjoin, Always: conjoin) of
// phi's values over [t + start, t + end], phi holding each output until the
// next (zero-order hold).
//
// The evaluation times are the breakpoints of that windowed fold: the child's
// output times, and the same shifted back by start and by end. An update
// schedules the times its new child outputs touch, evaluates the pending ones
// whose windows the mode can decide (before and after taking the new outputs
// in), retires them, and prunes the cache down to what later windows read.
//
// The cache is kept a monotone wedge: an in-order sample drops the samples it
// dominates as long as every pending window that holds them reaches it. Past
// `monotone_after` the first sample of a window then decides its fold.
//
// Kind is EventuallyPolicy or AlwaysPolicy; M selects the evaluation pass.
template <OutputValueType T, EvaluationMode M, typename Kind>
class UnaryTemporalOperator final : public Operator<T> {
    using Pass = UnaryTemporalPass<M>;

public:
    // Aborts with "overflow when adding durations" when the child's depth plus
    // the interval's end does not fit.
    UnaryTemporalOperator(TimeInterval interval, std::unique_ptr<Operator<T>> child)
        : depth_(child->get_temporal_depth() + interval.end),
          interval_(interval),
          width_(saturating_sub(interval.end, interval.start)),
          child_(std::move(child)) {}

    std::unique_ptr<Operator<T>> clone_box() const override {
        std::unique_ptr<Operator<T>> child = child_->clone_box();
        return std::unique_ptr<Operator<T>>(new UnaryTemporalOperator(*this, std::move(child)));
    }

    void fmt(std::string& out) const override {
        out += Kind::kOpening;
        append_duration_seconds(out, interval_.start);
        out += ", ";
        append_duration_seconds(out, interval_.end);
        out += "](";
        child_->fmt(out);
        out += ')';
    }

    // The node keeps no routing set: every input step goes to the child.
    NameSet get_signal_identifiers() override { return child_->get_signal_identifiers(); }

    // Flattened: the per-sample path is dozens of tiny Duration and ring
    // operations, and GCC's growth limits would leave many of them as calls
    // in a function this size. The rare paths are marked cold and stay out.
    [[gnu::flatten]] void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        child_outputs_.clear();
        child_->update(step, child_outputs_);
        // Asked in every mode and on every update: only the interval pass
        // reads the pair, but its sums abort the call on overflow in any mode,
        // and an Until below carries the lag of its operands, which moves.
        const std::pair<Duration, Duration> child_delays = child_->decision_delays();
        for (const Step<T>& o : child_outputs_) {
            if (!OutputValue<T>::is_settled(o.value)) continue;
            child_settled_ = child_settled_ ? std::max(*child_settled_, o.timestamp) : o.timestamp;
        }

        if (!child_outputs_.empty()) {
            // Before intake: the windows that end before the first new output
            // (less the child's own reach) are as known as they will be.
            // (A pass whose earliest pending time reaches the limit returns
            // nothing and changes nothing: the steady state skips it.)
            const Duration first = child_outputs_.front().timestamp;
            if (first >= depth_) {
                const Duration limit = saturating_sub(first, depth_);
                if (!pending_times_.empty() && pending_times_.front() < limit) evaluate(limit, first, child_delays, out);
            }
            ingest_child_outputs();
        }

        const Duration known_until = cache_.empty() ? Duration::zero() : cache_.back().timestamp;
        evaluate(std::nullopt, known_until, child_delays, out);
        prune_cache(known_until, child_delays);  // the pass leaves the cache as it was
    }

    Duration get_temporal_depth() const override { return depth_; }

    std::pair<Duration, Duration> decision_delays() const override {
        return Kind::decision_delays(child_->decision_delays(), interval_);
    }

    // Back to the state after construction, the settled mark included: the
    // child is reset too, and its new stream settles from scratch (a mark
    // kept from the old stream would take the new one's values as final up
    // to there).
    void reset() override {
        cache_.clear();
        pending_times_.clear();
        child_settled_.reset();
        first_timestamp_.reset();
        last_final_time_.reset();
        monotone_after_.reset();
        child_->reset();
    }

    std::size_t memory_estimate() const override {
        return 192 + cache_.capacity() * kStepSize<T> + 16 * pending_times_.capacity() + child_->memory_estimate();
    }

    // Read access to the record, for inspection.
    const RingBuffer<T>& cache() const { return cache_; }
    const TimeQueue& pending_times() const { return pending_times_; }
    // 0 while the child has returned no settled output.
    Duration child_settled() const { return child_settled_.value_or(Duration::zero()); }
    const TimeInterval& interval() const { return interval_; }
    std::optional<Duration> first_timestamp() const { return first_timestamp_; }
    std::optional<Duration> last_final_time() const { return last_final_time_; }
    std::optional<Duration> monotone_after() const { return monotone_after_; }

private:
    // The copy clone_box makes, around the child's own copy (made first).
    UnaryTemporalOperator(const UnaryTemporalOperator& other, std::unique_ptr<Operator<T>> child)
        : Operator<T>(other),
          cache_(other.cache_),
          pending_times_(other.pending_times_),
          depth_(other.depth_),
          child_settled_(other.child_settled_),
          interval_(other.interval_),
          width_(other.width_),
          first_timestamp_(other.first_timestamp_),
          last_final_time_(other.last_final_time_),
          monotone_after_(other.monotone_after_),
          child_(std::move(child)) {}

    // One evaluation pass over the pending times, the child's data present
    // up to known_until.
    void evaluate(std::optional<Duration> limit, Duration known_until, std::pair<Duration, Duration> child_delays,
                  std::vector<Step<T>>& out) {
        const EvaluationContext context{
            limit, monotone_after_, interval_, known_until, settled_until(known_until, child_delays), child_delays};
        Pass::template evaluate_pending<Kind>(pending_times_, cache_, context, last_final_time_, out);
    }

    // How far the child's data, present up to known_until, is final: all of
    // it, except in the interval mode, where only up to the child's settled
    // frontier (none before it returns a settled output).
    std::optional<Duration> settled_until(Duration known_until, std::pair<Duration, Duration> child_delays) const {
        if constexpr (M == EvaluationMode::Rosi) {
            if (!child_settled_) return std::nullopt;
            // The node's depth is the child's plus the interval's end.
            const Duration child_depth = saturating_sub(depth_, interval_.end);
            return settled_frontier(std::min(known_until, *child_settled_), known_until,
                                    revision_reach(child_delays, child_depth));
        } else {
            return known_until;
        }
    }

    // Takes the child's new outputs into the cache, in list order, scheduling
    // the evaluation times each one touches.
    void ingest_child_outputs() {
        for (const Step<T>& o : child_outputs_) {
            if (!cache_.empty() && o.timestamp <= cache_.back().timestamp) {
                take_out_of_order(o);
            } else {
                take_in_order(o);
            }
        }
    }

    // A revision of the child's past. A new timestamp reschedules its times
    // even at or before the last retired one, so retired verdicts can be
    // returned again; a replaced value at a cached timestamp schedules
    // nothing. Either way the cache may now break the wedge up to o.
    //
    // In the interval mode a time at or before the last retired one is
    // scheduled only while the cache still holds the sample its window starts
    // from: evaluated from a cache pruned since, the window would lose its
    // start. Its window lay within the child's settled frontier, where the
    // child revises nothing, so such a time only restates the value held (a
    // True or False leaf answers every step, and steps of different signals
    // come out of time order); leaving it out loses nothing.
    [[gnu::noinline, gnu::cold]] void take_out_of_order(const Step<T>& o) {
        const Step<T>* held = cache_.value_at(o.timestamp);
        if (held == nullptr || held->timestamp != o.timestamp) {
            if (!first_timestamp_.has_value()) first_timestamp_ = o.timestamp;
            if constexpr (M == EvaluationMode::Rosi) {
                schedule_while_readable(o.timestamp, *first_timestamp_);
            } else {
                schedule_evaluation_times(o.timestamp, *first_timestamp_, std::nullopt);
            }
        }
        raise_monotone_after(o.timestamp);
        cache_.add(o);
    }

    // schedule_evaluation_times without a bound, for an out-of-order t about
    // to be cached, leaving out the retired times whose window start the
    // cache no longer holds.
    void schedule_while_readable(Duration t, Duration first) {
        const Duration front = cache_.empty() ? t : std::min(cache_.front().timestamp, t);
        const auto readable = [&](Duration c) {
            return !last_final_time_ || c > *last_final_time_ || front <= c + interval_.start;
        };
        if (readable(t)) insert_sorted_time(pending_times_, t);
        for (const Duration shift : {interval_.start, interval_.end}) {
            if (shift.is_zero() || t < shift) continue;
            const Duration c = saturating_sub(t, shift);
            if (c >= first && readable(c)) insert_sorted_time(pending_times_, c);
        }
    }

    void take_in_order(const Step<T>& o) {
        if (!first_timestamp_.has_value()) first_timestamp_ = o.timestamp;
        schedule_evaluation_times(o.timestamp, *first_timestamp_, last_final_time_);
        // Not in the interval mode: its children return earlier times again,
        // and a popped sample that comes back is inserted out of order and
        // reschedules retired times, which the samples popped beside it no
        // longer reach. Its pass folds every window sample by sample anyway.
        if constexpr (M != EvaluationMode::Rosi) prune_dominated(o);
        // An append: an open-ended back sample now ends at o (one left by a
        // wedge pop keeps its shorter validity, so the gap holds nothing).
        cache_.add(o);
    }

    // t itself always; t - start and t - end when they are not before the
    // first child output and (with a bound) later than it.
    void schedule_evaluation_times(Duration t, Duration first, std::optional<Duration> bound) {
        insert_sorted_time(pending_times_, t);
        schedule_shifted(t, interval_.start, first, bound);
        schedule_shifted(t, interval_.end, first, bound);
    }

    // A zero shift gives t itself, which is in the queue already.
    void schedule_shifted(Duration t, Duration shift, Duration first, std::optional<Duration> bound) {
        if (shift.is_zero() || t < shift) return;
        const Duration c = saturating_sub(t, shift);
        if (c < first || (bound.has_value() && c <= *bound)) return;
        // With regular sampling t - end is usually the earliest pending time
        // itself, which the queue holds already.
        if (!pending_times_.empty() && pending_times_.front() == c) return;
        insert_sorted_time(pending_times_, c);
    }

    // The wedge step for an in-order sample o. The samples o dominates go from
    // the back while o lies within the earliest pending window's reach (every
    // window that holds them then holds o). Beyond that reach a dominated back
    // sample stays for the windows that end before o, and the wedge is broken
    // there. front + end is computed only for a dominated sample, so only then
    // can it abort.
    void prune_dominated(const Step<T>& o) {
        if (cache_.empty() || !Kind::template dominates<T>(o.value, cache_.back().value)) return;
        const bool within_reach =
            !pending_times_.empty() && o.timestamp <= pending_times_.front() + interval_.end;
        if (!within_reach) {
            raise_monotone_after(cache_.back().timestamp);
            return;
        }
        do {
            cache_.pop_back();
        } while (!cache_.empty() && Kind::template dominates<T>(o.value, cache_.back().value));
    }

    void raise_monotone_after(Duration t) {
        monotone_after_ = monotone_after_.has_value() ? std::max(*monotone_after_, t) : t;
    }

    // Keeps the last `depth` of samples before the newest one, and the sample
    // holding at the earlier of the earliest pending time and the start of the
    // last window the final data can complete, with everything after it.
    // `newest` is the timestamp of the newest cached sample, 0 when the cache
    // is empty.
    //
    // In the interval mode the final data ends at the settled frontier, not
    // at the latest settled output: the child may still return a new time
    // after it, which schedules the times whose windows hold it, and their
    // windows start where the sample holding there must still be cached.
    void prune_cache(Duration newest, std::pair<Duration, Duration> child_delays) {
        const Duration final_until = settled_until(newest, child_delays).value_or(Duration::zero());
        const Duration p = saturating_sub(final_until, width_);
        const Duration protect = pending_times_.empty() ? p : std::min(p, pending_times_.front());
        cache_.prune_keeping(depth_, protect);
    }

    RingBuffer<T> cache_;
    TimeQueue pending_times_;  // strictly ascending: the times not yet final
    Duration depth_;
    // The latest settled child output; only rises until a reset. None until
    // the child returns one: the interval pass then takes nothing as final,
    // not even the data at 0.
    std::optional<Duration> child_settled_;
    TimeInterval interval_;
    Duration width_;  // end - start, 0 when start is later
    std::optional<Duration> first_timestamp_;
    std::optional<Duration> last_final_time_;
    std::optional<Duration> monotone_after_;
    std::unique_ptr<Operator<T>> child_;
    // The child's outputs of the current update; kept to reuse its storage.
    std::vector<Step<T>> child_outputs_;
};

}  // namespace wexla
