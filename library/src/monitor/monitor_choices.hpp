#pragma once

#include <cstdint>
#include <string_view>

namespace wexla {

// The three choices that configure a monitor. The byte values are fixed: the
// operator tree construction and the binding layer read them by value.

// The output value type and evaluation mode of a monitor:
//   RobustnessInterval   intervals, Rosi mode (spelled "Rosi" in Python)
//   DelayedQuantitative  f64, Delayed mode
//   DelayedQualitative   bool, Delayed mode
//   EagerQualitative     bool, Eager mode
enum class Semantics : std::uint8_t {
    RobustnessInterval = 0,
    DelayedQuantitative = 1,
    DelayedQualitative = 2,
    EagerQualitative = 3,
};

// Naive re-evaluates the formula per step; Incremental runs the operator tree.
enum class Algorithm : std::uint8_t {
    Naive = 0,
    Incremental = 1,
};

// How the operators read a signal between its samples. It is no stage of the
// engine: the comparison leaves act on it, the engine only prints it.
enum class SignalInterpolation : std::uint8_t {
    ZeroOrderHold = 0,
    Linear = 1,
};

// The choices' texts, written unchanged wherever a choice is printed (the
// configuration text, the build messages). A byte outside the variants, which
// only a cast can make, has no text.
constexpr std::string_view semantics_text(Semantics s) {
    switch (s) {
        case Semantics::RobustnessInterval: return "RobustnessInterval";
        case Semantics::DelayedQuantitative: return "DelayedQuantitative";
        case Semantics::DelayedQualitative: return "DelayedQualitative";
        case Semantics::EagerQualitative: return "EagerQualitative";
    }
    return {};
}

constexpr std::string_view algorithm_text(Algorithm a) {
    switch (a) {
        case Algorithm::Naive: return "Naive";
        case Algorithm::Incremental: return "Incremental";
    }
    return {};
}

constexpr std::string_view signal_interpolation_text(SignalInterpolation i) {
    switch (i) {
        case SignalInterpolation::ZeroOrderHold: return "ZeroOrderHold";
        case SignalInterpolation::Linear: return "Linear";
    }
    return {};
}

}  // namespace wexla
