#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/step.hpp"
#include "core/time_interval.hpp"
#include "operators/composite_node.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/until/until_delayed_evaluation.hpp"
#include "operators/until/until_eager_evaluation.hpp"
#include "operators/until/until_record.hpp"
#include "operators/until/until_rosi_evaluation.hpp"
#include "operators/until/until_sweep_evaluation.hpp"

namespace wexla {

// The node of phi U[start, end] psi over value type T in evaluation mode M.
// Its verdict for an evaluation time t is the disjunction, over the instants
// t' of [t + start, t + end], of psi at t' conjoined with phi throughout
// [t, t'], each operand holding its latest output (zero-order hold).
//
// Every update routes and takes in, schedules, evaluates under the mode's
// rule, then retires and prunes. It evaluates on every call, also for a step
// that reaches neither child: the step's timestamp bounds the instants a
// window is evaluated at. Algorithm<M> is the evaluation: the sweep over the
// pending times' windows unless another is named (UntilWalkEvaluation, the
// candidate walk of each window, is the reference the sweep is tested and
// measured against).
template <OutputValueType T, EvaluationMode M, template <EvaluationMode> class Algorithm = UntilSweepEvaluation>
class UntilOperator final : public CompositeNode<T, UntilRecord<T>, Algorithm<M>> {
    using Base = CompositeNode<T, UntilRecord<T>, Algorithm<M>>;

public:
    UntilOperator(TimeInterval interval, std::unique_ptr<Operator<T>> left, std::unique_ptr<Operator<T>> right)
        : Base(interval, std::move(left), std::move(right)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<UntilOperator>(*this); }
    void fmt(std::string& out) const override { this->record_.fmt(out); }

    // Flattened, as the Eventually/Always node's: the per-sample path is
    // dozens of tiny Duration and ring operations that GCC's growth limits
    // would otherwise leave as calls. The rare paths are marked cold.
    [[gnu::flatten]] void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        if (!this->record_.template take_in<M == EvaluationMode::Rosi>(step)) return;  // nothing is evaluated, retired or pruned
        const std::size_t final_count = this->evaluation_.evaluate(this->record_, step, out);
        this->record_.retire_and_prune(final_count);
    }
};

}  // namespace wexla
