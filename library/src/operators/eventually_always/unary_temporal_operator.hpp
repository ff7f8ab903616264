#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "core/time_interval.hpp"
#include "operators/composite_node.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/evaluation_context.hpp"
#include "operators/eventually_always/in_order_update.hpp"
#include "operators/eventually_always/unary_temporal_policy.hpp"
#include "operators/eventually_always/unary_temporal_record.hpp"
#include "operators/eventually_always/unary_temporal_rosi_evaluation.hpp"
#include "operators/eventually_always/window_walk_evaluation.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The node of F[start, end](phi) and G[start, end](phi): its verdict for an
// evaluation time t is the fold (Eventually: disjoin, Always: conjoin) of
// phi's values over [t + start, t + end], phi holding each output until the
// next (zero-order hold).
//
// An update takes the child's outputs, evaluates the pending times whose
// windows the mode can decide before and after taking the new outputs in
// (retiring the final ones each time), and prunes the cache down to what
// later windows read.
//
// Kind is EventuallyPolicy or AlwaysPolicy; M selects the evaluation pass;
// Route whether the Delayed and Eager modes take the in-order update where
// it applies (the interval mode has none).
template <OutputValueType T, EvaluationMode M, typename Kind, UpdateRoute Route = UpdateRoute::in_order_first>
class UnaryTemporalOperator final
    : public CompositeNode<T, UnaryTemporalRecord<T, Kind>, UnaryTemporalEvaluation<M, T, Kind>> {
    using Evaluation = UnaryTemporalEvaluation<M, T, Kind>;
    using Base = CompositeNode<T, UnaryTemporalRecord<T, Kind>, Evaluation>;

public:
    UnaryTemporalOperator(TimeInterval interval, std::unique_ptr<Operator<T>> child)
        : Base(interval, std::move(child)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<UnaryTemporalOperator>(*this); }
    void fmt(std::string& out) const override { this->record_.fmt(out); }

    // Flattened: the per-sample path is dozens of tiny Duration and ring
    // operations, and GCC's growth limits would leave many of them as calls
    // in a function this size. The rare paths are marked cold and stay out.
    [[gnu::flatten]] void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        UnaryTemporalRecord<T, Kind>& node = this->record_;
        const std::pair<Duration, Duration> child_delays = node.template collect<M>(step);
        if constexpr (M != EvaluationMode::Rosi && Route == UpdateRoute::in_order_first) {
            if (update_in_order<M>(node, this->evaluation_, child_delays, out)) [[likely]] return;
        }
        if (const std::optional<EvaluationContext> before = node.template context_before_intake<M>(child_delays)) {
            node.retire(this->evaluation_.evaluate(node, *before, out));
        }
        node.template take_in<M>();
        const EvaluationContext after = node.template context_after_intake<M>(child_delays);
        node.retire(this->evaluation_.evaluate(node, after, out));
        node.prune(after);  // the passes leave the cache as it was
    }
};

}  // namespace wexla
