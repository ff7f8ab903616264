#pragma once

#include <vector>

#include "core/step.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// One synchronised input step (an accepted sample, or an initial value
// released at time 0) and the outputs the root returned for it, in the order
// it returned them, without those earlier than the monitor's start time.
// Under Rosi one time may appear more than once: a later entry refines an
// earlier one.
template <OutputValueType T>
struct SyncStepResult {
    Step<double> sync_step;
    std::vector<Step<T>> outputs;
};

}  // namespace wexla
