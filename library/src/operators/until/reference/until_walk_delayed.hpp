#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/until/until_absorbs.hpp"
#include "operators/until/until_candidate_walk.hpp"
#include "operators/until/until_pass.hpp"
#include "operators/until/until_record.hpp"

namespace wexla {

// Delayed by the walk: the mode's rules (UntilPass), with each window's
// value found by walking its candidate instants anew. The reference the
// sweep route is tested against.
template <>
class UntilWalkEvaluation<EvaluationMode::Delayed> {
public:
    template <OutputValueType T>
    Finished evaluate(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out) {
        return {.final_count = UntilPass<EvaluationMode::Delayed>::run(
                    node, step, out, [&node](Duration t, Duration window_start, Duration candidate_limit) {
                        return window_value(node, t, window_start, candidate_limit);
                    })};
    }

    void reset() {}

    // A complete window's until value by the walk.
    template <OutputValueType T>
    static std::optional<T> window_value(const UntilRecord<T>& node, Duration t, Duration window_start,
                                         Duration candidate_limit) {
        UntilCandidateWalk<T> walk(node.left.cache, node.right.cache, t, window_start, candidate_limit);
        if (walk.left_held() == nullptr) return std::nullopt;
        return until_value(walk);
    }

private:
    // The disjunction over the candidate instants t' of psi at t' conjoined
    // with phi over [t, t']; none without a candidate. The window is
    // complete and every candidate lies within the candidate limit, so every
    // candidate is within what both children have reported: phi is its
    // running conjunction throughout, and psi is unknown only where no right
    // sample holds (before the first one).
    template <OutputValueType T>
    static std::optional<T> until_value(UntilCandidateWalk<T>& walk) {
        using V = OutputValue<T>;
        T left_meet = walk.left_held()->value;
        if (!walk.next()) return std::nullopt;
        T until = candidate_value(walk, left_meet);
        // The rest of the window can only join values below left_meet.
        while (!until_absorbs(until, left_meet) && walk.next()) {
            until = V::disjoin(until, candidate_value(walk, left_meet));
        }
        return until;
    }

    // At the walk's candidate: takes the left samples the move passed into
    // left_meet and combines it with psi there.
    template <OutputValueType T>
    static T candidate_value(const UntilCandidateWalk<T>& walk, T& left_meet) {
        using V = OutputValue<T>;
        walk.for_each_passed_left([&left_meet](const Step<T>& s) { left_meet = V::conjoin(left_meet, s.value); });
        return V::conjoin(held_or_unknown(walk.right_current(), walk.time()), left_meet);
    }
};

}  // namespace wexla
