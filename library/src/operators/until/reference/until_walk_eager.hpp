#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/until/until_candidate_walk.hpp"
#include "operators/until/until_pass.hpp"
#include "operators/until/until_record.hpp"

namespace wexla {

// Eager by the walk: the mode's rules (UntilPass), with each window's
// verdict found by walking its candidate instants anew. A window not yet
// complete has a verdict once the samples taken in fix it:
// - true (top) as soon as some candidate instant has psi and phi's running
//   conjunction both true;
// - false once phi has failed at a point from which no later candidate can
//   succeed, with every psi value before that point known.
// The reference the sweep route is tested against.
template <>
class UntilWalkEvaluation<EvaluationMode::Eager> {
public:
    template <OutputValueType T>
    Finished evaluate(const UntilRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out) {
        return {.final_count = UntilPass<EvaluationMode::Eager>::run(
                    node, step, out,
                    [&node](Duration t, const UntilWindow& window, Duration candidate_limit, Duration sync) {
                        return window_verdict(node, t, window, candidate_limit, sync);
                    })};
    }

    void reset() {}

    // t's verdict by the walk.
    template <OutputValueType T>
    static std::optional<T> window_verdict(const UntilRecord<T>& node, Duration t, const UntilWindow& window,
                                           Duration candidate_limit, Duration sync) {
        UntilCandidateWalk<T> walk(node.left.cache, node.right.cache, t, window.start, candidate_limit);
        if (walk.left_held() == nullptr) return std::nullopt;
        return eager_verdict(node, walk, t, window, candidate_limit, sync);
    }

private:
    // The verdict for t if this update can give it, else none.
    template <OutputValueType T>
    static std::optional<T> eager_verdict(const UntilRecord<T>& node, UntilCandidateWalk<T>& walk, Duration t,
                                          const UntilWindow& window, Duration candidate_limit, Duration sync) {
        using V = OutputValue<T>;
        const T bottom = V::bottom();
        const Duration left_latest = node.left_latest();
        const Duration right_latest = node.right_latest();
        T left_meet = walk.left_held()->value;
        // The first instant from t on at which phi's running conjunction is
        // bottom; it never moves once set, since the conjunction only falls.
        std::optional<Duration> first_failure;
        if (left_meet == bottom) first_failure = t;
        std::optional<T> until;
        while (walk.next()) {
            const Duration at = walk.time();
            walk.for_each_passed_left([&](const Step<T>& s) {
                left_meet = V::conjoin(left_meet, s.value);
                if (!first_failure && left_meet == bottom) first_failure = s.timestamp;
            });
            const T phi = reported_or_unknown(left_latest, at, left_meet);
            const T psi = held_or_unknown(right_latest, walk.right_current(), at);
            const T candidate = V::conjoin(psi, phi);
            // From the failure on every candidate is bottom. The time stays
            // open while a candidate before the failure may still succeed
            // (the failure lies in the window and psi has not been reported
            // up to it), and while psi has not reached t at all, which keeps
            // even a failure before the window from deciding. Otherwise the
            // candidates before this one decide it.
            const bool in_window_psi_behind =
                first_failure && window.start <= *first_failure && right_latest < *first_failure;
            const bool open = first_failure && (in_window_psi_behind || sync < t);
            if (first_failure && !open) return until.has_value() ? V::disjoin(*until, bottom) : bottom;
            until = until.has_value() ? V::disjoin(*until, candidate) : candidate;
            // Top absorbs every later candidate (and a decision later on
            // would give top as well).
            if (*until == V::top()) return until;
            // Past an open failure, once phi is bottom at every later
            // candidate (it is unless an unknown phi counts otherwise) and
            // joining bottom leaves the until value as it is, the rest of the
            // walk cannot change the outcome.
            if (open && (candidate_limit <= left_latest || unknown_value<T>() == bottom) &&
                V::disjoin(*until, bottom) == *until) {
                break;
            }
        }
        if (!until.has_value()) return std::nullopt;  // no candidate instant yet
        if (node.complete(window)) return until;
        return std::nullopt;  // an open window whose value is not top waits
    }
};

}  // namespace wexla
