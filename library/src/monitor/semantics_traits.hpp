#pragma once

#include <cstdint>
#include <type_traits>

#include "core/robustness_interval.hpp"
#include "monitor/monitor_choices.hpp"
#include "operators/evaluation_mode.hpp"

namespace wexla {

// What a semantics selects, in one place: the evaluation mode of the
// operator tree (and of the stack its update takes per level), and the
// output value type of the engine.

// EagerQualitative is Eager, RobustnessInterval is Rosi, and every other
// byte (DelayedQuantitative, DelayedQualitative) is Delayed.
constexpr EvaluationMode evaluation_mode(Semantics semantics) {
    switch (static_cast<std::uint8_t>(semantics)) {
        case static_cast<std::uint8_t>(Semantics::EagerQualitative): return EvaluationMode::Eager;
        case static_cast<std::uint8_t>(Semantics::RobustnessInterval): return EvaluationMode::Rosi;
        default: return EvaluationMode::Delayed;
    }
}

// Intervals for RobustnessInterval, f64 for DelayedQuantitative, bool for
// the two qualitative semantics.
template <Semantics S>
using SemanticsValue =
    std::conditional_t<S == Semantics::RobustnessInterval, RobustnessInterval,
                       std::conditional_t<S == Semantics::DelayedQuantitative, double, bool>>;

}  // namespace wexla
