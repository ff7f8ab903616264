#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/output_value.hpp"
#include "operators/provisional_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/step.hpp"
#include "operators/until_candidate_walk.hpp"
#include "operators/until_delayed_evaluation.hpp"
#include "operators/until_operator.hpp"

namespace wexla {

// Rosi: every pending time that can be evaluated is returned on every
// update: as final once both operands have settled its whole window (it then
// retires), and otherwise as a provisional interval that later updates
// recompute. Operand values the children have not made final are widened by
// their decision delays. Unlike Delayed, an incomplete window does not stop
// the walk over the pending times; a time later than phi's latest, one
// without a phi sample holding at it, and one without a candidate instant
// do, and the times after it wait for a later update.
//
// Interval windows are folded by one sweep per update (until_rosi_sweep.hpp),
// which leaves to the walk the times it cannot serve; the other value types'
// windows by the walk.
template <>
struct UntilEvaluation<EvaluationMode::Rosi> {
    template <OutputValueType T>
    static std::size_t evaluate(const UntilRecord<T>& node, UntilSweepState<T, EvaluationMode::Rosi>& sweep,
                                const Step<double>& step, std::vector<Step<T>>& out) {
        using V = OutputValue<T>;
        const std::pair<Duration, Duration> left_delays = node.left.child->decision_delays();  // left first
        const std::pair<Duration, Duration> right_delays = node.right.child->decision_delays();
        // Up to these, each operand's held values count as final.
        const std::optional<Duration> left_bound = settled_frontier(node.left.settled, node.left.latest, left_delays);
        const std::optional<Duration> right_bound = settled_frontier(node.right.settled, node.right.latest, right_delays);

        constexpr bool kSweeps = std::is_same_v<T, RobustnessInterval>;
        const bool sweeping = kSweeps && node.method == UntilMethod::Sweep;
        if constexpr (kSweeps) {
            if (sweeping) {
                sweep.start({&node.left.cache, &node.right.cache, left_bound, right_bound, left_delays, right_delays,
                             node.left.latest, node.right.latest});
            }
        }

        const TimeQueue& pending = node.pending_times;
        std::size_t final_count = 0;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const Duration t = pending[i];
            const UntilWindow window = node.window_of(t);  // may abort: before any test
            const Duration candidate_limit = std::min(window.end, step.timestamp);
            // window.end rises with t, so the complete times are a prefix.
            const bool complete = within_frontier(window.end, left_bound) && within_frontier(window.end, right_bound);
            if (t > node.left.latest) break;

            const Frontiers frontiers{left_bound, right_bound, left_delays, right_delays};
            std::optional<WindowValues<T>> values;
            if constexpr (kSweeps) {
                if (sweeping) {
                    // The walk first, from the sweep's positions and for a
                    // few candidates: a window it settles that early (noise)
                    // costs less so than by the sweep, which takes the rest.
                    WalkEnd end = WalkEnd::OverBudget;
                    if (sweep.brief_walk_due()) {
                        const auto [left_start, right_start] = sweep.locate(t, window.start);
                        UntilCandidateWalk<T> brief(node.left.cache, node.right.cache, t, window.start,
                                                    candidate_limit, left_start, right_start);
                        end = walk_window(node, brief, t, window, frontiers, kBriefWalk, values);
                        sweep.brief_walk_ended(end != WalkEnd::OverBudget);
                    }
                    if (end == WalkEnd::NoValue) break;
                    if (end == WalkEnd::OverBudget) {
                        UntilRosiSweep::Window swept;
                        const UntilRosiSweep::Outcome outcome =
                            sweep.evaluate(t, window.start, candidate_limit, swept);
                        if (outcome == UntilRosiSweep::Outcome::Stop) break;
                        if (outcome == UntilRosiSweep::Outcome::Value) {
                            values = WindowValues<T>{swept.until, swept.meet_where_psi_unknown};
                        }
                    }
                }
            }
            if (!values) {
                UntilCandidateWalk<T> walk(node.left.cache, node.right.cache, t, window.start, candidate_limit);
                // No phi sample holding at t, or no candidate instant
                // (window_start is beyond the step).
                if (walk_window(node, walk, t, window, frontiers, SIZE_MAX, values) != WalkEnd::Value) break;
            }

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
            const T value = right_due <= node.right.latest
                                ? values->until
                                : V::disjoin(values->until, upper_only_value(values->meet_where_psi_unknown));
            out.push_back(output_step(value, t));
        }
        return final_count;
    }

private:
    // The candidates a walk tries before the sweep takes over.
    static constexpr std::size_t kBriefWalk = 2;

    // What one update takes of its operands as final, and their delays.
    struct Frontiers {
        const std::optional<Duration>& left_bound;
        const std::optional<Duration>& right_bound;
        std::pair<Duration, Duration> left_delays;
        std::pair<Duration, Duration> right_delays;
    };

    enum class WalkEnd { Value, NoValue, OverBudget };

    template <OutputValueType T>
    struct WindowValues {
        T until;
        // phi's running conjunction at the last candidate where psi is still
        // final.
        T meet_where_psi_unknown;
    };

    // Walks t's window for at most `budget` candidates; fills `values`
    // unless it ends without a value (no phi sample holding at t, no
    // candidate instant) or over the budget.
    template <OutputValueType T>
    static WalkEnd walk_window(const UntilRecord<T>& node, UntilCandidateWalk<T>& walk, Duration t,
                               const UntilWindow& window, const Frontiers& f, std::size_t budget,
                               std::optional<WindowValues<T>>& values) {
        using V = OutputValue<T>;
        if (walk.left_held() == nullptr) return WalkEnd::NoValue;

        T left_meet = until_operand_interval_at(*walk.left_held(), t, f.left_bound, f.left_delays, node.left.latest);
        // phi's running conjunction where psi stops being final: from there
        // on the right child may still report psi values, at instants that
        // are no candidate yet, as high as phi's running upper bound there.
        const Duration psi_known_until = f.right_bound ? std::max(window.start, *f.right_bound) : window.start;
        T meet_where_psi_unknown = left_meet;
        std::optional<T> until;
        for (std::size_t visited = 0; walk.next(); ++visited) {
            if (visited == budget) return WalkEnd::OverBudget;
            const Duration at = walk.time();
            // Later phi samples join the running conjunction as they are.
            walk.for_each_passed_left([&](const Step<T>& s) { left_meet = V::conjoin(left_meet, s.value); });
            if (at <= psi_known_until) meet_where_psi_unknown = left_meet;
            const Step<T>* psi_sample = walk.right_current();
            const T psi = at > node.right.latest || psi_sample == nullptr || !(at < psi_sample->valid_until)
                              ? unknown_operand_value<T>()
                              : until_operand_interval_at(*psi_sample, at, f.right_bound, f.right_delays,
                                                          node.right.latest);
            // Beyond phi's bound its running conjunction may still fall:
            // only its upper bound holds.
            const T phi = within_frontier(at, f.left_bound) ? left_meet : upper_only_value(left_meet);
            const T candidate = V::conjoin(psi, phi);
            until = until ? V::disjoin(*until, candidate) : candidate;
            // Every later candidate lies below left_meet (which only falls),
            // and joining such values changes nothing, neither here nor in
            // the widening of an incomplete window.
            if (until_absorbs(*until, left_meet)) break;
        }
        if (!until) return WalkEnd::NoValue;
        values = WindowValues<T>{*until, meet_where_psi_unknown};
        return WalkEnd::Value;
    }
};

}  // namespace wexla
