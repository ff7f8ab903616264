#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/number_text.hpp"
#include "core/time_interval.hpp"
#include "operators/cache_positions.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/insert_sorted_time.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/routed_operand.hpp"
#include "operators/step.hpp"
#include "operators/until_delayed_sweep.hpp"
#include "operators/until_eager_cursors.hpp"
#include "operators/until_rosi_sweep.hpp"
#include "ring_buffer/ring_buffer.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// One operand of an until node: its routed child, the child's outputs not yet
// pruned, and how far the child has reported.
template <OutputValueType T>
struct UntilSide : RoutedOperand<T> {
    explicit UntilSide(std::unique_ptr<Operator<T>> operand) : RoutedOperand<T>(std::move(operand)) {}

    RingBuffer<T> cache;
    // Where the mode's derived state stands in the cache between updates.
    CachePositions positions;
    // The latest timestamp the child has reported. Zero also stands for
    // "nothing reported yet": a time later than it is not known.
    Duration latest;
    // The latest timestamp of a settled child output; only rises, and a reset
    // keeps it. None until the child returns one: nothing is final before,
    // not even the data at 0.
    std::optional<Duration> settled;

    void take_settled_mark(const Step<T>& o) {
        if (!OutputValue<T>::is_settled(o.value)) return;
        settled = settled ? std::max(*settled, o.timestamp) : o.timestamp;
    }

    PositionedCache<T> positioned() const { return {cache, positions}; }

    void prune(Duration keep, Duration protect) {
        const std::size_t before = cache.size();
        cache.prune_keeping(keep, protect);
        positions.dropped += before - cache.size();
    }

    void clear() {
        cache.clear();
        ++positions.generation;
    }
};

// How a node evaluates its windows: by its mode's sweep, which carries what
// it folded from update to update and falls back to the candidate walk
// where that cannot serve; or by the walk alone, the reference the sweep is
// tested and measured against.
enum class UntilMethod : std::uint8_t { Sweep, Walk };

// What a mode's sweep carries from one update to the next: Delayed bool and
// f64 fold their windows (until_delayed_sweep.hpp), Eager bool reads two
// cursors (until_eager_cursors.hpp), Rosi intervals keep the storage of one
// pass per update (until_rosi_sweep.hpp). The other pairs use the walk alone
// and carry nothing.
struct UntilNoSweep {};

template <OutputValueType T, EvaluationMode M>
struct UntilSweepChoice {
    using type = UntilNoSweep;
};
template <>
struct UntilSweepChoice<bool, EvaluationMode::Delayed> {
    using type = UntilDelayedSweep<bool>;
};
template <>
struct UntilSweepChoice<double, EvaluationMode::Delayed> {
    using type = UntilDelayedSweep<double>;
};
template <>
struct UntilSweepChoice<bool, EvaluationMode::Eager> {
    using type = UntilEagerCursors;
};
template <>
struct UntilSweepChoice<RobustnessInterval, EvaluationMode::Rosi> {
    using type = UntilRosiSweep;
};

template <OutputValueType T, EvaluationMode M>
using UntilSweepState = typename UntilSweepChoice<T, M>::type;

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
    UntilRecord(TimeInterval window, std::unique_ptr<Operator<T>> phi, std::unique_ptr<Operator<T>> psi,
                UntilMethod how = UntilMethod::Sweep)
        : left(std::move(phi)),
          right(std::move(psi)),
          depth(deeper_child(left, right) + window.end),
          interval(window),
          method(how) {}

    UntilSide<T> left;   // phi
    UntilSide<T> right;  // psi
    TimeQueue pending_times;  // strictly ascending: the times not yet final
    Duration depth;
    TimeInterval interval;
    UntilMethod method;
    // The earliest output time of the first update that brought child
    // outputs; no earlier time is ever scheduled.
    std::optional<Duration> first_timestamp;
    // The last time a call returned as final.
    std::optional<Duration> last_final_time;
    // The queue index of the last t - start scheduled, where the next one's
    // search starts.
    std::size_t schedule_hint = 0;
    UntilScratch scratch;

    // Routes the step to the children (left first), takes their outputs in
    // and schedules the times they touch. False when there is nothing to
    // evaluate: either cache is still empty, or the window is empty.
    bool take_in(const Step<double>& step) {
        const std::vector<Step<T>>& phi = left.route(step);
        const std::vector<Step<T>>& psi = right.route(step);
        if (!phi.empty()) left.latest = std::max(left.latest, phi.back().timestamp);
        if (!psi.empty()) right.latest = std::max(right.latest, psi.back().timestamp);

        if (interval.start > interval.end) {
            // No instant lies in [t + start, t + end], so no mode ever returns
            // a verdict: caching and scheduling would only grow both queues
            // for good. The marks still follow the children.
            take_settled_marks(right, psi);
            take_settled_marks(left, phi);
            return false;
        }

        if (!phi.empty() || !psi.empty()) {
            scratch.new_times.clear();
            scratch.revised_times.clear();
            take_outputs(right, psi);  // right first: the order revisions are seen in
            take_outputs(left, phi);
            schedule();
        }
        return !left.cache.empty() && !right.cache.empty();
    }

    // The earlier of the two latest times: how far both children have reported.
    Duration sync_time() const { return std::min(left.latest, right.latest); }

    // Aborts with "overflow when adding durations" when a bound does not fit.
    UntilWindow window_of(Duration t) const { return {t + interval.start, t + interval.end}; }

    // Both children have reported up to the window's end.
    bool complete(const UntilWindow& window) const {
        return window.end <= left.latest && window.end <= right.latest;
    }

    // After a mode's evaluation: the first `final_count` pending times were
    // returned as final (always a prefix). The last of them becomes the last
    // final time; the caches keep what the earliest time still pending (or
    // the last final one) can read, and the final times leave the queue.
    void retire_and_prune(std::size_t final_count) {
        if (final_count > 0) last_final_time = pending_times[final_count - 1];
        Duration prune_bound = last_final_time.value_or(Duration::zero());
        if (!pending_times.empty()) prune_bound = std::min(prune_bound, pending_times.front());
        left.prune(depth, prune_bound);
        right.prune(depth, prune_bound);
        pending_times.drop_front(final_count);
        schedule_hint = final_count < schedule_hint ? schedule_hint - final_count : 0;
    }

    // Back to the state after construction. The settled marks, depth,
    // interval, method, routing sets and the storage of the queues stay.
    void reset() {
        left.clear();
        right.clear();
        pending_times.clear();
        left.latest = Duration::zero();
        right.latest = Duration::zero();
        first_timestamp.reset();
        last_final_time.reset();
        schedule_hint = 0;
        left.child->reset();
        right.child->reset();
    }

    std::pair<Duration, Duration> decision_delays() const {
        const auto [l0, l1] = left.child->decision_delays();
        const auto [r0, r1] = right.child->decision_delays();
        // A verdict at t reads phi from t on and psi from t + start on: its
        // lower bound is final once every operand bound read there is. Its
        // upper bound needs the whole window, both operands up to t + end.
        //
        // The node's own outputs run as far as phi has reported, and psi may
        // lag behind: a consumer measures these delays against the latest
        // time the node returned, so they carry the lag as well. (Only the
        // interval mode reads the pair.)
        const Duration lower = std::max(std::max(l0, l1), std::max(r0, r1) + interval.start);
        const Duration whole_window = std::max(std::max(l0, l1), std::max(r0, r1)) + interval.end;
        const Duration lag = saturating_sub(left.latest, right.latest);
        return {lower + lag, std::max(lower, whole_window) + lag};
    }

    std::size_t memory_estimate() const {
        constexpr std::size_t kFixed = 368;
        constexpr std::size_t kPerPendingTime = 16;
        constexpr std::size_t kPerName = 17;
        return kFixed + kStepSize<T> * (left.cache.capacity() + right.cache.capacity()) +
               kPerPendingTime * pending_times.capacity() + kPerName * (left.signals.room() + right.signals.room()) +
               left.child->memory_estimate() + right.child->memory_estimate();
    }

    void fmt(std::string& out) const {
        out += '(';
        left.child->fmt(out);
        out += ") U[";
        append_duration_seconds(out, interval.start);
        out += ", ";
        append_duration_seconds(out, interval.end);
        out += "] (";
        right.child->fmt(out);
        out += ')';
    }

private:
    // Left is asked first.
    static Duration deeper_child(const UntilSide<T>& phi, const UntilSide<T>& psi) {
        const Duration left_depth = phi.child->get_temporal_depth();
        return std::max(left_depth, psi.child->get_temporal_depth());
    }

    static void take_settled_marks(UntilSide<T>& side, const std::vector<Step<T>>& outputs) {
        for (const Step<T>& o : outputs) side.take_settled_mark(o);
    }

    // Every output goes into the cache: at a cached timestamp `add` replaces
    // the value, before the back it is inserted in time order. One that lands
    // before the back revises the child's past.
    void take_outputs(UntilSide<T>& side, const std::vector<Step<T>>& outputs) {
        for (const Step<T>& o : outputs) {
            scratch.new_times.push_back(o.timestamp);
            side.take_settled_mark(o);
            const bool in_place = !side.cache.empty() && o.timestamp <= side.cache.back().timestamp;
            const bool revised = in_place && o.timestamp < side.cache.back().timestamp;
            if (in_place) ++side.positions.generation;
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
};

// The evaluation of one mode: `evaluate(record, state, step, out)` walks the
// pending times from the front, appends the mode's outputs to `out` in
// ascending time order and returns how many pending times (a prefix of the
// queue) it returned as final. `state` is what the mode's sweep carries from
// one update to the next; the node keeps it beside the record. Each
// mode's header specialises it (until_delayed_evaluation.hpp, ...); a node
// of a mode is instantiated where that mode's header is included.
template <EvaluationMode M>
struct UntilEvaluation;

// The node of phi U[start, end] psi over value type T in evaluation mode M.
// Its verdict for an evaluation time t is the disjunction, over the instants
// t' of [t + start, t + end], of psi at t' conjoined with phi throughout
// [t, t'], each operand holding its latest output (zero-order hold).
//
// Every update routes and takes in, schedules, evaluates under the mode's
// rule, then retires and prunes. It evaluates on every call, also for a step
// that reaches neither child: the step's timestamp bounds the instants a
// window is evaluated at.
template <OutputValueType T, EvaluationMode M>
class UntilOperator final : public Operator<T> {
public:
    UntilOperator(TimeInterval interval, std::unique_ptr<Operator<T>> left, std::unique_ptr<Operator<T>> right,
                  UntilMethod method = UntilMethod::Sweep)
        : node_(interval, std::move(left), std::move(right), method) {}

    // The record's copy clones left, then right.
    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<UntilOperator>(*this); }
    void fmt(std::string& out) const override { node_.fmt(out); }
    NameSet get_signal_identifiers() override { return collect_signal_identifiers<T>(node_.left, node_.right); }

    // Flattened, as the Eventually/Always node's: the per-sample path is
    // dozens of tiny Duration and ring operations that GCC's growth limits
    // would otherwise leave as calls. The rare paths are marked cold.
    [[gnu::flatten]] void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        if (!node_.take_in(step)) return;  // nothing is evaluated, retired or pruned
        const std::size_t final_count = UntilEvaluation<M>::evaluate(node_, state_, step, out);
        node_.retire_and_prune(final_count);
    }

    Duration get_temporal_depth() const override { return node_.depth; }
    std::pair<Duration, Duration> decision_delays() const override { return node_.decision_delays(); }
    void reset() override { node_.reset(); }
    std::size_t memory_estimate() const override { return node_.memory_estimate(); }

    // Read access to the record and the sweep's state, for inspection.
    const UntilRecord<T>& record() const { return node_; }
    const auto& sweep_state() const { return state_; }

private:
    UntilRecord<T> node_;
    UntilSweepState<T, M> state_;
};

}  // namespace wexla
