#pragma once

namespace wexla {

// The value type of the interval semantics: the robustness lies somewhere in
// [lo, hi]. An interval narrows as the samples it depends on become final and
// is settled once both bounds are equal.
struct RobustnessInterval {
    double lo = 0.0;
    double hi = 0.0;

    // Bound by bound, as IEEE compares: an interval with a NaN bound equals
    // nothing, itself included.
    friend constexpr bool operator==(const RobustnessInterval&, const RobustnessInterval&) = default;
};

}  // namespace wexla
