#pragma once

#include <string>
#include <vector>

#include "core/step.hpp"
#include "monitor/monitor_output.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// One verdict per distinct output time over all evaluations, in ascending
// time; a time's value is that of its last output (evaluations in order,
// outputs in order within each), so a Rosi refinement replaces what came
// before it. The steps carry the input's signal (the empty name without an
// input) and valid_until the maximum Duration.
template <OutputValueType T>
std::vector<Step<T>> collect_verdicts(const MonitorOutput<T>& output);

// The verdict text: "No verdicts available", or one "t={}: {}" line per
// verdict (time in the Duration debug form, value in its debug form), lines
// separated by a line feed, none after the last.
template <OutputValueType T>
void format_verdicts(const MonitorOutput<T>& output, std::string& out);
template <OutputValueType T>
std::string format_verdicts(const MonitorOutput<T>& output);

}  // namespace wexla
