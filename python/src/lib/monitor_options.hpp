#pragma once

#include <optional>
#include <string_view>

#include "monitor/monitor_choices.hpp"

namespace wexla::python {

// The option texts of the Monitor constructor: exact, case-sensitive
// matches, nothing trimmed. Each returns nothing for a text it does not
// accept; the constructor raises the matching message.

// "DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi".
constexpr std::optional<Semantics> semantics_option(std::string_view text) {
    if (text == "DelayedQualitative") return Semantics::DelayedQualitative;
    if (text == "EagerQualitative") return Semantics::EagerQualitative;
    if (text == "DelayedQuantitative") return Semantics::DelayedQuantitative;
    if (text == "Rosi") return Semantics::RobustnessInterval;
    return std::nullopt;
}

// "Incremental", "Naive".
constexpr std::optional<Algorithm> algorithm_option(std::string_view text) {
    if (text == "Incremental") return Algorithm::Incremental;
    if (text == "Naive") return Algorithm::Naive;
    return std::nullopt;
}

// The deprecated keyword: "ZeroOrderHold" or "None" (both zero-order hold),
// "Linear".
constexpr std::optional<SignalInterpolation> synchronization_option(std::string_view text) {
    if (text == "ZeroOrderHold" || text == "None") return SignalInterpolation::ZeroOrderHold;
    if (text == "Linear") return SignalInterpolation::Linear;
    return std::nullopt;
}

// "ZeroOrderHold", "Linear".
constexpr std::optional<SignalInterpolation> signal_interpolation_option(std::string_view text) {
    if (text == "ZeroOrderHold") return SignalInterpolation::ZeroOrderHold;
    if (text == "Linear") return SignalInterpolation::Linear;
    return std::nullopt;
}

inline constexpr std::string_view kInvalidSemantics =
    "Invalid semantics. Use 'DelayedQualitative', 'EagerQualitative', 'DelayedQuantitative', or 'Rosi'";
inline constexpr std::string_view kInvalidAlgorithm = "Invalid algorithm. Use 'Incremental' or 'Naive'";
inline constexpr std::string_view kInvalidSynchronization =
    "Invalid synchronization. Use 'ZeroOrderHold', 'Linear', or 'None'";
inline constexpr std::string_view kInvalidSignalInterpolation =
    "Invalid signal_interpolation. Use 'ZeroOrderHold' or 'Linear'";

}  // namespace wexla::python
