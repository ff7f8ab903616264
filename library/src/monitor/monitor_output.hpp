#pragma once

#include <optional>
#include <vector>

#include "core/step.hpp"
#include "monitor/sync_step_result.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The result of one call into a running monitor: the step the caller handed
// in (present even when the engine ignored it; absent only for an empty
// batch) and one entry per synchronised step processed during the call,
// oldest first. Never changed once returned.
template <OutputValueType T>
struct MonitorOutput {
    std::optional<Step<double>> input;
    std::vector<SyncStepResult<T>> evaluations;
};

}  // namespace wexla
