#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/evaluation_context.hpp"
#include "operators/eventually_always/unary_temporal_record.hpp"
#include "operators/finished.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/window/window_fold_sweep.hpp"
#include "ring_buffer/ring_buffer.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// Rosi: a value for every pending time before the limit on every pass, final
// or not. A window that is not complete yet (its end beyond what the child
// has settled) is widened on the side its missing part could still move:
// Eventually's upper bound, Always' lower bound, unless the child's delays
// show that side final already. Only complete windows retire; the others
// are returned again, recomputed, by every later pass.
//
// The fold covers every sample of the window as it is: interval values are
// only partially ordered, so no wedge shortcut applies, and monotone_after
// is not read. The windows of ascending pending times rise at both ends, so
// one sweep folds them all (each sample enters and leaves it once) instead
// of folding every window anew.
//
// The sweep's queues are the mode's own state: their storage is kept from
// pass to pass.
template <OutputValueType T, typename Kind>
class UnaryTemporalEvaluation<EvaluationMode::Rosi, T, Kind> {
public:
    Finished evaluate(const UnaryTemporalRecord<T, Kind>& node, const EvaluationContext& context,
                      std::vector<Step<T>>& out) {
        const TimeQueue& pending_times = node.pending_times;
        const RingBuffer<T>& cache = node.operand.cache;
        // The child's data is final up to its settled frontier, which the
        // record worked out for this pass and its pruning alike.
        const std::optional<Duration> settled_until = context.settled_until;
        // The child value v at x, widened as far as the child has not reached
        // x + d0 and x + d1 (both sums formed, and able to abort).
        const auto provisional_at = [&](const T& v, Duration x) {
            return widened_by_delays(v, x, context.child_delays, context.known_until);
        };

        WindowFoldSweep<Kind, T>& sweep = sweep_;
        std::size_t complete_count = 0;
        for (std::size_t i = 0; i < pending_times.size(); ++i) {
            const Duration t = pending_times[i];
            if (context.limit && t >= *context.limit) break;
            const Duration ta = t + context.interval.start;
            const Duration tb = t + context.interval.end;
            // Completeness falls with t (tb rises), so the complete times are
            // a prefix of the queue.
            const bool complete = within_frontier(tb, settled_until);

            // Every sample inside [ta, tb], unwidened; the first window's
            // start is found by binary search, the later ones move on from it.
            if (i == 0) sweep.start(cache, ta);
            const std::optional<T> inside = sweep.fold(ta, tb);

            // next: the first sample not earlier than ta; the one before it
            // may hold at ta.
            const std::size_t n = cache.size();
            const std::size_t next = sweep.window_begin();

            // A window of one instant with a settled child sample exactly
            // there is final whatever the frontier: that sample is the whole
            // window, and a settled value is never revised. (The frontier
            // also guards against times the child may still insert, which
            // such a window does not contain.)
            const bool settled_instant = ta == tb && ta <= context.known_until && next < n &&
                                         cache[next].timestamp == ta &&
                                         OutputValue<T>::is_settled(cache[next].value);
            const bool final_window = complete || settled_instant;
            // Retiring keeps the queue's final times a prefix: a settled
            // instant after an incomplete window stays pending, returned
            // final, until the windows before it are complete too.
            if (final_window && complete_count == i) ++complete_count;

            // The value at the window start: present only up to known_until,
            // and as it is only up to settled_until (or at a settled instant).
            std::optional<T> start_value;
            if (ta <= context.known_until) {
                const Step<T>* s = cache.holding_at(next, ta);
                if (!within_frontier(ta, settled_until) && !settled_instant) {
                    start_value =
                        read_or_unknown(s, [&](const Step<T>& held) { return provisional_at(held.value, ta); });
                } else if (s != nullptr) {
                    start_value = s->value;
                }
            }

            T value = start_value && inside ? Kind::template fold<T>(*start_value, *inside)
                      : start_value         ? *start_value
                      : inside              ? *inside
                                            : Kind::template neutral<T>();
            // The part of the window beyond what the child has settled can
            // still move the fold: towards +inf for Eventually's upper bound,
            // -inf for Always' lower bound, unless the child's bound on that
            // side is final at tb.
            if (!final_window) value = Kind::template fold<T>(value, provisional_at(value, tb));
            out.push_back(output_step(value, t));
        }
        return {.final_count = complete_count};
    }

    void reset() {}

private:
    WindowFoldSweep<Kind, T> sweep_;
};

}  // namespace wexla
