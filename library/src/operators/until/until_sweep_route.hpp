#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/duration.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/reference_route.hpp"
#include "operators/until/reference/until_walk_delayed.hpp"
#include "operators/until/reference/until_walk_eager.hpp"
#include "operators/until/reference/until_walk_rosi.hpp"
#include "operators/until/until_candidate_walk.hpp"
#include "operators/until/until_delayed_sweep.hpp"
#include "operators/until/until_eager_cursors.hpp"
#include "operators/until/until_pass.hpp"
#include "operators/until/until_record.hpp"
#include "operators/until/until_rosi_sweep.hpp"

namespace wexla {

// The route of an Until node: each window's value found by sweeping the
// windows of the pending times instead of walking each anew. Delayed bool and
// f64 (UntilDelayedSweep), Eager bool (UntilEagerCursors), Rosi intervals
// (UntilRosiSweep). The mode's rules over the pending times are UntilPass's,
// as for the walk; only how a window's value is found differs. The value
// types without a sweep, and the windows a sweep cannot serve, go to the
// walk (the node's evaluation, which is the reference), whose outputs the
// sweep's equal to the bit.
//
// Each evaluate is a call of its own, flattened there, rather than inlined
// into the node's update: the update's frame is taken once per nesting
// level of the formula (the children are updated from it), and the sweep's
// state there would grow every level's stack.
template <EvaluationMode M>
class UntilSweepRoute;

// What the modes' routes share: evaluate runs the mode's pass, whose count
// comes back alone from out of line (a Finished would come back through
// memory).
template <typename Route>
class UntilSweepEvaluate : public ReferenceRoute {
public:
    template <EvaluationMode, OutputValueType T, typename Walk>
    Finished evaluate(const UntilRecord<T>& node, Walk& walk, const Step<double>& step, std::vector<Step<T>>& out) {
        return {.final_count = static_cast<Route&>(*this).pass(node, walk, step, out)};
    }
};

template <>
class UntilSweepRoute<EvaluationMode::Delayed> : public UntilSweepEvaluate<UntilSweepRoute<EvaluationMode::Delayed>> {
    friend UntilSweepEvaluate<UntilSweepRoute>;
    using Walk = UntilWalkEvaluation<EvaluationMode::Delayed>;

    template <OutputValueType T>
    [[gnu::flatten, gnu::noinline]] std::size_t pass(const UntilRecord<T>& node, Walk& walk, const Step<double>& step,
                                                     std::vector<Step<T>>& out) {
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
            UntilDelayedSweep<T>& sweep = std::get<UntilDelayedSweep<T>>(sweeps_);
            return UntilPass<EvaluationMode::Delayed>::run(
                node, step, out, [&](Duration t, Duration window_start, Duration candidate_limit) {
                    if (window_start > candidate_limit) return std::optional<T>();
                    return sweep.until_value(node.left_positioned(), node.right_positioned(), t, window_start,
                                             candidate_limit);
                });
        } else {
            return walk.evaluate(node, step, out).final_count;
        }
    }

public:
    void reset() {}

    // Read access to the sweep's state, for inspection.
    template <typename T>
    const UntilDelayedSweep<T>& sweep() const {
        return std::get<UntilDelayedSweep<T>>(sweeps_);
    }

private:
    // One per value type served; a node uses the one of its own.
    std::tuple<UntilDelayedSweep<bool>, UntilDelayedSweep<double>> sweeps_;
};

template <>
class UntilSweepRoute<EvaluationMode::Eager> : public UntilSweepEvaluate<UntilSweepRoute<EvaluationMode::Eager>> {
    friend UntilSweepEvaluate<UntilSweepRoute>;
    using Walk = UntilWalkEvaluation<EvaluationMode::Eager>;

    template <OutputValueType T>
    [[gnu::flatten, gnu::noinline]] std::size_t pass(const UntilRecord<T>& node, Walk& walk, const Step<double>& step,
                                                     std::vector<Step<T>>& out) {
        if constexpr (std::is_same_v<T, bool>) {
            return UntilPass<EvaluationMode::Eager>::run(
                node, step, out, [&](Duration t, const UntilWindow& window, Duration candidate_limit, Duration sync) {
                    return cursors_.verdict(node.left_positioned(), node.right_positioned(), t, window.start,
                                            window.end, candidate_limit,
                                            {node.left_latest(), node.right_latest(), sync});
                });
        } else {
            return walk.evaluate(node, step, out).final_count;
        }
    }

public:
    void reset() {}

    // Read access to the cursors, for inspection.
    const UntilEagerCursors& cursors() const { return cursors_; }

private:
    UntilEagerCursors cursors_;
};

// Each window is tried by a brief walk first, from the sweep's positions:
// where windows settle within a few candidates (noise) that is cheaper than
// folding them; where they run long the sweep takes over, and the walk is
// tried less and less often (UntilRosiSweep::brief_walk_due).
template <>
class UntilSweepRoute<EvaluationMode::Rosi> : public UntilSweepEvaluate<UntilSweepRoute<EvaluationMode::Rosi>> {
    friend UntilSweepEvaluate<UntilSweepRoute>;
    using Walk = UntilWalkEvaluation<EvaluationMode::Rosi>;
    using I = RobustnessInterval;
    static constexpr std::size_t kBriefWalk = 2;  // candidates

    template <OutputValueType T>
    [[gnu::flatten, gnu::noinline]] std::size_t pass(const UntilRecord<T>& node, Walk& walk, const Step<double>& step,
                                                     std::vector<Step<T>>& out) {
        if constexpr (std::is_same_v<T, I>) {
            bool started = false;
            return UntilPass<EvaluationMode::Rosi>::run(
                node, step, out,
                [&](Duration t, const UntilWindow& window, Duration candidate_limit, const OperandReach& left,
                    const OperandReach& right) -> std::optional<UntilWindowValues<I>> {
                    if (!started) {
                        sweep_.start({&node.left.cache, &node.right.cache, left, right});
                        started = true;
                    }
                    return window_values(node, t, window, candidate_limit, left, right);
                });
        } else {
            return walk.evaluate(node, step, out).final_count;
        }
    }

public:
    void reset() {}

private:
    std::optional<UntilWindowValues<I>> window_values(const UntilRecord<I>& node, Duration t, const UntilWindow& window,
                                                      Duration candidate_limit, const OperandReach& left,
                                                      const OperandReach& right) {
        std::optional<UntilWindowValues<I>> values;
        if (sweep_.brief_walk_due()) {
            const auto [left_start, right_start] = sweep_.locate(t, window.start);
            UntilCandidateWalk<I> brief(node.left.cache, node.right.cache, t, window.start, candidate_limit, left_start,
                                        right_start);
            const Walk::WalkEnd end = Walk::walk_window(brief, t, window, left, right, kBriefWalk, values);
            sweep_.brief_walk_ended(end != Walk::WalkEnd::OverBudget);
            if (end != Walk::WalkEnd::OverBudget) return values;
        }
        UntilWindowValues<I> swept;
        switch (sweep_.evaluate(t, window.start, candidate_limit, swept)) {
            case UntilRosiSweep::Outcome::Value:
                return swept;
            case UntilRosiSweep::Outcome::Stop:
                return std::nullopt;
            case UntilRosiSweep::Outcome::Walk:
                break;
        }
        UntilCandidateWalk<I> walk(node.left.cache, node.right.cache, t, window.start, candidate_limit);
        Walk::walk_window(walk, t, window, left, right, SIZE_MAX, values);
        return values;
    }

    UntilRosiSweep sweep_;
};

}  // namespace wexla
