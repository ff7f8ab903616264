#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/time_interval.hpp"
#include "operators/composite_node.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/in_order_route.hpp"
#include "operators/eventually_always/unary_temporal_policy.hpp"
#include "operators/eventually_always/unary_temporal_record.hpp"
#include "operators/eventually_always/unary_temporal_rosi_evaluation.hpp"
#include "operators/eventually_always/window_walk_evaluation.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/reference_route.hpp"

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
// Kind is EventuallyPolicy or AlwaysPolicy; M selects the evaluation pass.
// The Delayed and Eager modes take the in-order update where it applies
// (InOrderRoute); the interval mode has none.
template <EvaluationMode M>
using UnaryTemporalRoute = std::conditional_t<M == EvaluationMode::Rosi, ReferenceRoute, InOrderRoute>;

template <OutputValueType T, EvaluationMode M, typename Kind, typename Route = UnaryTemporalRoute<M>>
class UnaryTemporalOperator final
    : public CompositeNode<T, M, UnaryTemporalRecord<T, Kind>, UnaryTemporalEvaluation<M, T, Kind>, Route> {
    using Base = CompositeNode<T, M, UnaryTemporalRecord<T, Kind>, UnaryTemporalEvaluation<M, T, Kind>, Route>;

public:
    UnaryTemporalOperator(TimeInterval interval, std::unique_ptr<Operator<T>> child)
        : Base(interval, std::move(child)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<UnaryTemporalOperator>(*this); }
    void fmt(std::string& out) const override { this->record_.fmt(out); }
};

}  // namespace wexla
