#pragma once

#include <cstddef>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/robustness_interval.hpp"

namespace wexla {

// One sample of a stream: an input sample (T = double) or an operator output.
// The value holds from `timestamp` until `valid_until` (exclusive); the
// maximum Duration means "until a later sample of the stream says otherwise".
template <typename T>
struct Step {
    InternedName signal;
    T value{};
    Duration timestamp;
    Duration valid_until = Duration::max();
};

// The bytes a memory estimate counts per cache slot. The figures of the
// estimates depend on them, so the layout is pinned here.
template <typename T>
inline constexpr std::size_t kStepSize = sizeof(Step<T>);
static_assert(kStepSize<bool> == 56);
static_assert(kStepSize<double> == 56);
static_assert(kStepSize<RobustnessInterval> == 64);

// The signal name of every operator output. A view of static text, so no
// operator interns it per step.
inline constexpr InternedName kOutputSignal = InternedName::from_static("output");

// An operator output: signal "output", valid until further notice.
template <typename T>
constexpr Step<T> output_step(T value, Duration timestamp) {
    return {kOutputSignal, value, timestamp, Duration::max()};
}

}  // namespace wexla
