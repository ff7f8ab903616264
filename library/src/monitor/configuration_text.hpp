#pragma once

#include <string>
#include <utility>

#include "core/number_text.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/monitor_engine.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The report of what a monitor evaluates and how, read from the engine's
// current state on every call (so it lists the variables the shared context
// holds now). Every line ends in a line feed:
//   STL Monitor Configuration:
//     Specification: G[0, 5](x > 0.5)
//     Algorithm: Incremental
//     Semantics: DelayedQuantitative
//     Signal interpolation: ZeroOrderHold
//     Temporal Depth: 5s
//     Variables:                         (only with at least one variable)
//       $limit = 2                       (one per variable, in the context's order)
template <OutputValueType T>
void configuration_text(const MonitorEngine<T>& engine, std::string& out) {
    out += "STL Monitor Configuration:\n  Specification: ";
    engine.formula_text(out);
    out += "\n  Algorithm: ";
    out += algorithm_text(engine.algorithm());
    out += "\n  Semantics: ";
    out += semantics_text(engine.semantics());
    out += "\n  Signal interpolation: ";
    out += signal_interpolation_text(engine.synchronizer().signal_interpolation());
    out += "\n  Temporal Depth: ";
    append_debug_duration(out, engine.temporal_depth());
    out += '\n';
    if (engine.variables().is_empty()) return;
    out += "  Variables:\n";
    for (const auto& [name, value] : engine.variables().items()) {
        out += "    $";
        out += name.view();
        out += " = ";
        append_shortest_decimal(out, value);
        out += '\n';
    }
}

template <OutputValueType T>
std::string configuration_text(const MonitorEngine<T>& engine) {
    std::string out;
    configuration_text(engine, out);
    return out;
}

}  // namespace wexla
