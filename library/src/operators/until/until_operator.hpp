#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/time_interval.hpp"
#include "operators/composite_node.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/reference_route.hpp"
#include "operators/until/reference/until_walk_delayed.hpp"
#include "operators/until/reference/until_walk_eager.hpp"
#include "operators/until/reference/until_walk_rosi.hpp"
#include "operators/until/until_record.hpp"
#include "operators/until/until_sweep_route.hpp"

namespace wexla {

// The node of phi U[start, end] psi over value type T in evaluation mode M.
// Its verdict for an evaluation time t is the disjunction, over the instants
// t' of [t + start, t + end], of psi at t' conjoined with phi throughout
// [t, t'], each operand holding its latest output (zero-order hold).
//
// Every update routes and takes in, schedules, evaluates under the mode's
// rule, then retires and prunes. It evaluates on every call, also for a step
// that reaches neither child: the step's timestamp bounds the instants a
// window is evaluated at. The node's evaluation is the walk of each window's
// candidate instants (until/reference/), the reference; its route sweeps the
// pending times' windows instead (UntilSweepRoute) unless ReferenceRoute is
// named.
template <OutputValueType T, EvaluationMode M, typename Route = UntilSweepRoute<M>>
class UntilOperator final : public CompositeNode<T, M, UntilRecord<T>, UntilWalkEvaluation<M>, Route> {
    using Base = CompositeNode<T, M, UntilRecord<T>, UntilWalkEvaluation<M>, Route>;

public:
    UntilOperator(TimeInterval interval, std::unique_ptr<Operator<T>> left, std::unique_ptr<Operator<T>> right)
        : Base(interval, std::move(left), std::move(right)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<UntilOperator>(*this); }
    void fmt(std::string& out) const override { this->record_.fmt(out); }
};

}  // namespace wexla
