#pragma once

// MonitorOutputs made by hand, for the tests of what reads them.

#include <optional>
#include <vector>

#include "core/step.hpp"
#include "monitor/monitor_output.hpp"
#include "operators/output_value.hpp"

namespace wexla {

template <OutputValueType T>
struct Evaluation {
    Step<double> sync_step;
    std::vector<Step<T>> outputs;
};

// An output with the given input (or none) and entries, in order.
template <OutputValueType T>
MonitorOutput<T> hand_made_output(std::optional<Step<double>> input, const std::vector<Evaluation<T>>& evaluations) {
    MonitorOutput<T> output;
    if (input) output.set_input(output.steps().add(*input));
    for (const Evaluation<T>& e : evaluations) output.add_evaluation(e.sync_step, e.outputs);
    return output;
}

}  // namespace wexla
