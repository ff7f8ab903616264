#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/duration.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/output_value.hpp"
#include "operators/robustness_interval.hpp"
#include "operators/step.hpp"
#include "operators/until_candidate_walk.hpp"
#include "operators/until_operator.hpp"

namespace wexla {

// Whether joining any value at most `left_meet` leaves `until` as it is: then
// no later candidate can change the until value, since phi's running
// conjunction only falls and every candidate value lies below it. A NaN
// running value can still rise (the minimum ignores it), so it never
// qualifies; the test is exact, zeros' signs included.
inline bool until_absorbs(bool until, bool left_meet) { return until || !left_meet; }
inline bool until_absorbs(double until, double left_meet) {
    return !std::isnan(left_meet) && !std::isnan(until) &&
           std::bit_cast<std::uint64_t>(max_num(until, left_meet)) == std::bit_cast<std::uint64_t>(until);
}
inline bool until_absorbs(RobustnessInterval until, RobustnessInterval left_meet) {
    return until_absorbs(until.lo, left_meet.lo) && until_absorbs(until.hi, left_meet.hi);
}

// Delayed: a verdict for t once both children have reported up to the end of
// its window, and then the final one. The pending times are taken from the
// front; the first that cannot be returned stops the pass, so the returned
// times are a prefix of the queue and all of them are final.
//
// bool and f64 windows are folded by the sweep (until_delayed_sweep.hpp),
// interval windows by the candidate walk.
template <>
struct UntilEvaluation<EvaluationMode::Delayed> {
    template <OutputValueType T>
    static std::size_t evaluate(const UntilRecord<T>& node, UntilSweepState<T, EvaluationMode::Delayed>& sweep,
                                const Step<double>& step, std::vector<Step<T>>& out) {
        const TimeQueue& pending = node.pending_times;
        std::size_t returned = 0;
        for (; returned < pending.size(); ++returned) {
            const Duration t = pending[returned];
            const UntilWindow window = node.window_of(t);  // may abort: before any test
            const Duration candidate_limit = std::min(window.end, step.timestamp);
            // A later pending window ends later: it is not complete either.
            if (!node.complete(window)) break;
            if (t > node.left.latest) break;
            // None without a phi sample holding at t, or without a candidate
            // instant (window_start is beyond the step).
            const std::optional<T> value = until_value(node, sweep, t, window.start, candidate_limit);
            if (!value.has_value()) break;
            out.push_back(output_step(*value, t));
        }
        return returned;
    }

private:
    template <OutputValueType T>
    static std::optional<T> until_value(const UntilRecord<T>& node,
                                        UntilSweepState<T, EvaluationMode::Delayed>& sweep, Duration t,
                                        Duration window_start, Duration candidate_limit) {
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
            if (node.method == UntilMethod::Sweep) {
                if (window_start > candidate_limit) return std::nullopt;
                return sweep.until_value(node.left.positioned(), node.right.positioned(), t, window_start,
                                         candidate_limit);
            }
        }
        UntilCandidateWalk<T> walk(node.left.cache, node.right.cache, t, window_start, candidate_limit);
        if (walk.left_held() == nullptr) return std::nullopt;
        return until_value(walk);
    }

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
        const Step<T>* right = walk.right_current();
        const T psi = right != nullptr && walk.time() < right->valid_until ? right->value : unknown_operand_value<T>();
        return V::conjoin(psi, left_meet);
    }
};

}  // namespace wexla
