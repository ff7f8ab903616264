#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "operators/and_or/binary_connective.hpp"
#include "operators/and_or/binary_delayed_evaluation.hpp"
#include "operators/and_or/binary_eager_evaluation.hpp"
#include "operators/and_or/binary_record.hpp"
#include "operators/and_or/binary_rosi_evaluation.hpp"
#include "operators/composite_node.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/reference_route.hpp"

namespace wexla {

// The And/Or node of value type T, connective K and evaluation mode M. All
// modes share the record and its steps; the mode's evaluation (with the
// connective's combination) and `fmt` (the connective's text) differ. No
// route is faster than the merge walk of the two caches: the node takes the
// reference route.
template <OutputValueType T, BinaryKind K, EvaluationMode M>
class BinaryOperator final : public CompositeNode<T, M, BinaryRecord<T>, BinaryEvaluation<M, K>, ReferenceRoute> {
    using Base = CompositeNode<T, M, BinaryRecord<T>, BinaryEvaluation<M, K>, ReferenceRoute>;

public:
    BinaryOperator(std::unique_ptr<Operator<T>> left, std::unique_ptr<Operator<T>> right)
        : Base(std::move(left), std::move(right)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<BinaryOperator>(*this); }
    void fmt(std::string& out) const override { this->record_.fmt(out, BinaryConnective<K>::kInfix); }
};

}  // namespace wexla
