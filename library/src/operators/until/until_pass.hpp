#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/until/until_record.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// The rules of mode M over an Until node's pending times: which times an
// update evaluates, in what order, where it stops, what it returns for each
// and which of them are final. How a window's value is found is the
// caller's: the walk of its candidate instants (the reference, in
// until/reference/) or a sweep (until_sweep_route.hpp) pass their own.
// `run` returns how many pending times, from the front, are final.
template <EvaluationMode M>
struct UntilPass;

// Delayed: a verdict for t once both children have reported up to the end of
// its window, and then the final one. The pending times are taken from the
// front; the first that cannot be returned stops the pass, so the returned
// times are a prefix of the queue and all of them are final.
//
// `value_of(t, window_start, candidate_limit)` gives a complete window's
// until value, none without a phi sample holding at t or without a candidate
// instant (window_start is beyond the step).
template <>
struct UntilPass<EvaluationMode::Delayed> {
    template <OutputValueType T, typename ValueOf>
    static std::size_t run(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out,
                           ValueOf&& value_of) {
        std::size_t returned = 0;
        for (; returned < node.pending_times.size(); ++returned) {
            const Duration t = node.pending_times[returned];
            const UntilWindow window = node.window_of(t);  // may abort: before any test
            const Duration candidate_limit = std::min(window.end, step.timestamp);
            // A later pending window ends later: it is not complete either.
            if (!node.complete(window)) break;
            if (t > node.left_latest()) break;
            const std::optional<T> value = value_of(t, window.start, candidate_limit);
            if (!value.has_value()) break;
            out.push_back(output_step(*value, t));
        }
        return returned;
    }
};

// Eager: as Delayed for complete windows, and a verdict for a window not yet
// complete once the samples taken in fix it. The pending times are taken
// from the front and the first one that is not returned stops the pass, so
// the returned times stay a prefix of the queue; every output, early or
// not, is final.
//
// `verdict_of(t, window, candidate_limit, sync)` gives t's verdict, none
// while it is not decided or without a phi sample holding at t.
template <>
struct UntilPass<EvaluationMode::Eager> {
    template <OutputValueType T, typename VerdictOf>
    static std::size_t run(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out,
                           VerdictOf&& verdict_of) {
        const TimeQueue& pending = node.pending_times;
        const Duration sync = node.sync_time();
        // An early verdict may rest on either operand's newest outputs.
        const Duration reach = node.candidate_reach(step);
        std::size_t returned = 0;
        for (; returned < pending.size(); ++returned) {
            const Duration t = pending[returned];
            const UntilWindow window = node.window_of(t);  // may abort: before any test
            const Duration candidate_limit = std::min(window.end, reach);
            if (t > node.left_latest()) break;
            const std::optional<T> verdict = verdict_of(t, window, candidate_limit, sync);
            if (!verdict.has_value()) break;
            out.push_back(output_step(*verdict, t));
        }
        return returned;
    }
};

// Rosi: every pending time that can be evaluated is returned on every
// update: as final once both operands have settled its whole window (it then
// retires), and otherwise as a provisional interval that later updates
// recompute. Operand values the children have not made final are widened by
// their decision delays. Unlike Delayed, an incomplete window does not stop
// the pass; a time later than phi's latest, one without a phi sample holding
// at it, and one without a candidate instant do, and the times after it
// wait for a later update.
//
// `values_of(t, window, candidate_limit, left, right)` gives t's until value
// and meet_where_psi_unknown (phi's running conjunction at the last
// candidate where psi is still final), none without a phi sample holding at
// t or without a candidate instant.
template <>
struct UntilPass<EvaluationMode::Rosi> {
    template <OutputValueType T, typename ValuesOf>
    static std::size_t run(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out,
                           ValuesOf&& values_of) {
        using V = OutputValue<T>;
        const std::pair<Duration, Duration> left_delays = node.left.delays();
        const std::pair<Duration, Duration> right_delays = node.right.delays();
        // Up to their frontiers, each operand's held values count as final.
        const OperandReach left = reach_of(node.left, left_delays);
        const OperandReach right = reach_of(node.right, right_delays);

        // A window whose walk stopped short of samples the children have
        // reported would miss their candidates, in a provisional value taken
        // as psi-complete and in a final one alike.
        const Duration reach = node.candidate_reach(step);
        const TimeQueue& pending = node.pending_times;
        std::size_t final_count = 0;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const Duration t = pending[i];
            const UntilWindow window = node.window_of(t);  // may abort: before any test
            const Duration candidate_limit = std::min(window.end, reach);
            // window.end rises with t, so the complete times are a prefix.
            const bool complete =
                within_frontier(window.end, left.frontier) && within_frontier(window.end, right.frontier);
            if (t > left.latest) break;
            const auto values = values_of(t, window, candidate_limit, left, right);
            if (!values) break;

            if (complete) {
                ++final_count;
                out.push_back(output_step(values->until, t));
                continue;
            }
            // An incomplete window may still meet psi samples beyond what the
            // right child has settled; their candidates reach at most phi's
            // running upper bound from there on, which is highest where psi
            // stops being final (phi's later samples can only lower it).
            // Once the right child has reached window_end + dr1, psi's upper
            // bounds there are all known.
            const Duration right_due = window.end + right_delays.second;
            const T value = right_due <= right.latest
                                ? values->until
                                : V::disjoin(values->until, upper_only_value(values->meet_where_psi_unknown));
            out.push_back(output_step(value, t));
        }
        return final_count;
    }
};

}  // namespace wexla
