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
#include "operators/finished.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/until/until_absorbs.hpp"
#include "operators/until/until_candidate_walk.hpp"
#include "operators/until/until_pass.hpp"
#include "operators/until/until_record.hpp"
#include "operators/until/until_window_values.hpp"

namespace wexla {

// Rosi by the walk: the mode's rules (UntilPass), with each window's value
// found by walking its candidate instants anew, operand values the children
// have not made final widened by their decision delays. The reference the
// sweep route is tested against; the route also walks the windows its sweep
// does not serve, and tries a brief walk first (walk_window's budget).
template <>
class UntilWalkEvaluation<EvaluationMode::Rosi> {
public:
    enum class WalkEnd {
        Value,
        NoValue,     // no phi sample holds at t, or there is no candidate instant
        OverBudget,  // more candidates than the walk was given
    };

    template <OutputValueType T>
    Finished evaluate(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out) {
        return {.final_count = UntilPass<EvaluationMode::Rosi>::run(
                    node, step, out,
                    [&node](Duration t, const UntilWindow& window, Duration candidate_limit, const OperandReach& left,
                            const OperandReach& right) {
                        UntilCandidateWalk<T> walk(node.left.cache, node.right.cache, t, window.start, candidate_limit);
                        std::optional<UntilWindowValues<T>> values;
                        walk_window(walk, t, window, left, right, SIZE_MAX, values);
                        return values;
                    })};
    }

    void reset() {}

    // t's window by the walk, for at most `budget` candidates; fills
    // `values` when it ends with them. The operands are read through the
    // walk and their reaches alone.
    template <OutputValueType T>
    static WalkEnd walk_window(UntilCandidateWalk<T>& walk, Duration t, const UntilWindow& window,
                               const OperandReach& left, const OperandReach& right, std::size_t budget,
                               std::optional<UntilWindowValues<T>>& values) {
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
