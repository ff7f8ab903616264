#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/robustness_interval.hpp"
#include "core/variables_context.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/monitor_engine.hpp"
#include "monitor/signal_synchronizer.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The configuration of one monitor, filled step by step and consumed by
// `build`. A default-constructed builder is the starting point: no formula,
// no initial values, a new empty variables context, incremental
// DelayedQuantitative with zero-order hold.
struct MonitorBuilder {
    InitialValues initial_values;
    VariablesContext variables = new_variables_context();
    std::optional<FormulaDefinition> formula;
    Semantics semantics = Semantics::DelayedQuantitative;
    Algorithm algorithm = Algorithm::Incremental;
    SignalInterpolation signal_interpolation = SignalInterpolation::ZeroOrderHold;
    // Formula signals without an initial value get 0.0 (with two or more
    // signals, the only case where initial values count).
    bool zero_fill = false;
};

// Each takes the builder and returns it with one change. A formula or a
// variables context set before is released.
MonitorBuilder set_formula(MonitorBuilder builder, FormulaDefinition formula);
MonitorBuilder set_semantics(MonitorBuilder builder, Semantics semantics);
MonitorBuilder set_algorithm(MonitorBuilder builder, Algorithm algorithm);
MonitorBuilder set_signal_interpolation(MonitorBuilder builder, SignalInterpolation interpolation);
MonitorBuilder set_variables(MonitorBuilder builder, VariablesContext variables);
// Adds the pairs in sequence order; a name given again keeps the later value.
MonitorBuilder initialize_signals(MonitorBuilder builder, std::span<const std::pair<InternedName, double>> values);
MonitorBuilder initialize_signal(MonitorBuilder builder, InternedName name, double value);
MonitorBuilder initialize_signals_to_zero(MonitorBuilder builder);

// Validates the combination, builds the root (the operator tree, or the naive
// evaluator) and the engine. A refused configuration gives its message as the
// error value, checked in this order:
//   "Formula definition is required"
//   Linear with RobustnessInterval, with DelayedQuantitative, with Naive
//   Naive with RobustnessInterval or EagerQualitative
//   a semantics or a node whose operator updates are not there yet
//   a formula nested deeper than kMaxNestingDepth levels
//   (after the root is built) a formula over two or more signals with a
//   signal that has no initial value and no zero fill.
// Aborts pass through with FatalError: a temporal depth that overflows
// ("overflow when adding durations"), a variable comparison under Naive.
//
// Initial values count only for a formula over two or more signals: then
// every given value is kept (names outside the formula too), the formula's
// missing signals get 0.0 under zero fill, and the start time is 0. With
// fewer signals they are ignored and the start time is taken from the first
// sample.
//
// T is the output value type, the mode comes from the semantics; monitors use
// bool for DelayedQualitative and EagerQualitative, double for
// DelayedQuantitative and RobustnessInterval for RobustnessInterval.
template <OutputValueType T>
std::expected<MonitorEngine<T>, std::string> build(MonitorBuilder builder);

extern template std::expected<MonitorEngine<bool>, std::string> build<bool>(MonitorBuilder);
extern template std::expected<MonitorEngine<double>, std::string> build<double>(MonitorBuilder);
extern template std::expected<MonitorEngine<RobustnessInterval>, std::string> build<RobustnessInterval>(
    MonitorBuilder);

}  // namespace wexla
