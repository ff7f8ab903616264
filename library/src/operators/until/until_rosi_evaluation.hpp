#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/until/until_absorbs.hpp"
#include "operators/until/until_candidate_walk.hpp"
#include "operators/until/until_record.hpp"
#include "operators/until/until_window_values.hpp"

namespace wexla {

// Rosi: every pending time that can be evaluated is returned on every
// update: as final once both operands have settled its whole window (it then
// retires), and otherwise as a provisional interval that later updates
// recompute. Operand values the children have not made final are widened by
// their decision delays. Unlike Delayed, an incomplete window does not stop
// the walk over the pending times; a time later than phi's latest, one
// without a phi sample holding at it, and one without a candidate instant
// do, and the times after it wait for a later update.
template <>
class UntilWalkEvaluation<EvaluationMode::Rosi> {
public:
    // A window's values, under the name the rules over the pending times
    // below and the sweep evaluation read.
    template <OutputValueType T>
    using WindowValues = UntilWindowValues<T>;

    enum class WalkEnd {
        Value,
        NoValue,     // no phi sample holds at t, or there is no candidate instant
        OverBudget,  // more candidates than the walk was given
    };

    template <OutputValueType T>
    std::size_t evaluate(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out) {
        return evaluate_with(node, step, out,
                             [&node](Duration t, const UntilWindow& window, Duration candidate_limit,
                                     const OperandReach& left, const OperandReach& right) {
                                 UntilCandidateWalk<T> walk(node.left.cache, node.right.cache, t, window.start,
                                                            candidate_limit);
                                 std::optional<WindowValues<T>> values;
                                 walk_window(node, walk, t, window, left, right, SIZE_MAX, values);
                                 return values;
                             });
    }

    void reset() {}

    // The mode's rules over the pending times, with `values_of(t, window,
    // candidate_limit, left, right)` giving t's until value and
    // meet_where_psi_unknown, none without a phi sample holding at t or
    // without a candidate instant. The sweep evaluation gives its own.
    template <OutputValueType T, typename ValuesOf>
    static std::size_t evaluate_with(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out,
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
            const std::optional<WindowValues<T>> values = values_of(t, window, candidate_limit, left, right);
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

    // t's window by the walk, for at most `budget` candidates; fills
    // `values` when it ends with them. The operands are read through the
    // walk and their reaches alone (the record is not read).
    template <OutputValueType T>
    static WalkEnd walk_window(const UntilRecord<T>& /*node*/, UntilCandidateWalk<T>& walk, Duration t,
                               const UntilWindow& window, const OperandReach& left, const OperandReach& right,
                               std::size_t budget, std::optional<UntilWindowValues<T>>& values) {
        using V = OutputValue<T>;
        if (walk.left_held() == nullptr) return WalkEnd::NoValue;

        T left_meet = value_at(*walk.left_held(), t, left);
        // phi's running conjunction where psi stops being final: from there
        // on the right child may still report psi values, at instants that
        // are no candidate yet, as high as phi's running upper bound there.
        const Duration psi_known_until = right.frontier ? std::max(window.start, *right.frontier) : window.start;
        T meet_where_psi_unknown = left_meet;
        std::optional<T> until;
        for (std::size_t visited = 0; walk.next(); ++visited) {
            if (visited == budget) return WalkEnd::OverBudget;
            const Duration at = walk.time();
            // Later phi samples join the running conjunction as they are.
            walk.for_each_passed_left([&](const Step<T>& s) { left_meet = V::conjoin(left_meet, s.value); });
            if (at <= psi_known_until) meet_where_psi_unknown = left_meet;
            const T psi = held_or_unknown(right, walk.right_current(), at);
            // Beyond phi's bound its running conjunction may still fall:
            // only its upper bound holds.
            const T phi = within_frontier(at, left.frontier) ? left_meet : upper_only_value(left_meet);
            const T candidate = V::conjoin(psi, phi);
            until = until ? V::disjoin(*until, candidate) : candidate;
            // Every later candidate lies below left_meet (which only falls),
            // and joining such values changes nothing, neither here nor in
            // the widening of an incomplete window.
            if (until_absorbs(*until, left_meet)) break;
        }
        if (!until) return WalkEnd::NoValue;  // no candidate instant: window_start is beyond the step
        values = UntilWindowValues<T>{*until, meet_where_psi_unknown};
        return WalkEnd::Value;
    }
};

}  // namespace wexla
