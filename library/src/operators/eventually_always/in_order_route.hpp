#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/evaluation_context.hpp"
#include "operators/eventually_always/unary_temporal_record.hpp"
#include "operators/output_value.hpp"
#include "operators/reference_route.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// The route of an Eventually/Always node in the Delayed and Eager modes: the
// in-order update below whenever it applies, the general one otherwise (the
// general one alone, ReferenceRoute, is what it is tested against).
struct InOrderRoute : ReferenceRoute {
    // The in-order update serves the case a sampled stream is in nearly always:
    // the child returned one output, later than every cached sample; the pass
    // before intake has nothing to do (no pending time is earlier than that
    // output less the node's depth). It changes the record and appends verdicts
    // exactly as the general update does, step for step, and leaves out only
    // what that case makes idle: the pass before intake and its context, the
    // intake loop with its out-of-order branch, and the search for the output's
    // place among the pending times; in the Eager mode over bool values also
    // the pass itself, when it would stop at once where the last pass stopped
    // (still_waiting in window_walk_evaluation.hpp).
    //
    // It spells out take_in_order and the pass after intake rather than calling
    // take_in_order and returning to the general update's pass: compiled that
    // way, the update ran no faster than the general one.
    //
    // Returns false, having changed nothing, when the case does not hold (but
    // for the Eager note of where the last pass stopped, which the general
    // update's pass notes afresh).
    template <EvaluationMode M, OutputValueType T, typename Kind, typename Evaluation>
    [[gnu::always_inline]] static bool update(UnaryTemporalRecord<T, Kind>& node, Evaluation& evaluation,
                                              std::pair<Duration, Duration> child_delays, std::vector<Step<T>>& out) {
        static_assert(M != EvaluationMode::Rosi, "the interval mode reschedules revised times and keeps no wedge");
        constexpr bool kMaySkipPass = M == EvaluationMode::Eager && std::is_same_v<T, bool>;
        [[maybe_unused]] bool stopped_waiting = false;
        if constexpr (kMaySkipPass) stopped_waiting = evaluation.forget_stop();
        const std::vector<Step<T>>& outputs = node.operand.outputs;
        RingBuffer<T>& cache = node.operand.cache;
        if (outputs.size() != 1 || cache.empty()) return false;
        const Step<T>& o = outputs.front();
        const Duration t = o.timestamp;
        if (!(cache.back().timestamp < t)) return false;
        if (node.limit_before_intake(t)) return false;

        // take_in_order. No pending time is later than the cache's newest sample
        // (each was scheduled from an output then cached, and the newest sample
        // is only ever replaced by a later one), so t goes at the back. The
        // first timestamp is set while the cache holds a sample.
        const Duration first = *node.first_timestamp;
        node.pending_times.push_back(t);
        node.schedule_shifted(t, node.interval.start, first, node.last_final_time);
        node.schedule_shifted(t, node.interval.end, first, node.last_final_time);
        node.prune_dominated(o);
        cache.append(o);

        const EvaluationContext after = node.template context_after_intake<M>(child_delays);
        if constexpr (kMaySkipPass) {
            if (stopped_waiting && evaluation.still_waiting(node, o)) {
                evaluation.keep_stop();
                node.prune(after);
                return true;
            }
        }
        node.retire_and_prune(evaluation.evaluate(node, after, out), after);
        return true;
    }
};

}  // namespace wexla
