#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/routing_set.hpp"
#include "operators/step.hpp"

namespace wexla {

// One operand of a two-child node (And, Or, Until): the owned child, the
// input signals its subtree reads, which decide whether a step reaches it,
// and the list its outputs of the current call land in.
template <OutputValueType T>
struct RoutedOperand {
    explicit RoutedOperand(std::unique_ptr<Operator<T>> operand)
        : child(std::move(operand)), depth(child->get_temporal_depth()) {}

    // A deep copy: the child is cloned with its whole state. The output list
    // holds nothing between calls and is not copied.
    RoutedOperand(const RoutedOperand& other)
        : child(other.child->clone_box()), depth(other.depth), signals(other.signals) {}
    RoutedOperand& operator=(const RoutedOperand&) = delete;
    RoutedOperand(RoutedOperand&&) noexcept = default;
    RoutedOperand& operator=(RoutedOperand&&) noexcept = default;
    ~RoutedOperand() = default;

    // The child's outputs for `step`: it is called only when its routing set
    // is empty or holds the step's signal, and otherwise has none. The list
    // lives until the next call.
    const std::vector<Step<T>>& route(const Step<double>& step) {
        outputs.clear();
        if (signals.routes(step.signal)) child->update(step, outputs);
        return outputs;
    }

    std::unique_ptr<Operator<T>> child;
    Duration depth;                // the child's temporal depth, fixed when it is built
    RoutingSet signals;            // the input signals the child's subtree reads
    std::vector<Step<T>> outputs;  // the child's outputs of the current call; storage reused
};

// Fills both routing sets from the children (left first) and returns every
// name of both. Names are only ever added.
template <OutputValueType T>
NameSet collect_signal_identifiers(RoutedOperand<T>& left, RoutedOperand<T>& right) {
    left.signals.add(left.child->get_signal_identifiers());
    right.signals.add(right.child->get_signal_identifiers());
    NameSet names = left.signals.names();
    names.insert(right.signals.names().begin(), right.signals.names().end());
    return names;
}

}  // namespace wexla
