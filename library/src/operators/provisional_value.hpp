#pragma once

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/duration.hpp"

#include "operators/output_value.hpp"
#include "operators/robustness_interval.hpp"

namespace wexla {

// The form the interval-mode evaluations give a value they cannot take as
// final: each bound whose final time the producing child has not reached yet
// widens to the infinity on its side. A bound kept on its own that is NaN
// widens as well: it says nothing about where the value lies, and minimum
// and maximum would otherwise drop it and let the other operand stand for a
// bound it does not back. With both bounds final the value stays as it is.
//
// bool and f64 take OutputValue's forms: a true only with a final lower
// bound; a number while either bound is final, else NaN (which the folds
// ignore).
template <OutputValueType T>
constexpr T provisional_value(const T& v, bool lower_final, bool upper_final) {
    if constexpr (std::is_same_v<T, RobustnessInterval>) {
        if (lower_final && upper_final) return v;
        const double lo = lower_final && !std::isnan(v.lo) ? v.lo : OutputValue<double>::bottom();
        const double hi = upper_final && !std::isnan(v.hi) ? v.hi : OutputValue<double>::top();
        return {lo, hi};
    } else {
        return OutputValue<T>::provisional(v, lower_final, upper_final);
    }
}

// A child's output v for time x as far as the child has reported up to
// `reached`: each bound whose final time, x + d0 or x + d1 of the child's
// decision delays, lies beyond `reached` is widened. Both sums are formed
// (lower first) and may abort with "overflow when adding durations".
template <OutputValueType T>
T widened_by_delays(const T& v, Duration x, std::pair<Duration, Duration> delays, Duration reached) {
    const Duration lower_due = x + delays.first;
    const Duration upper_due = x + delays.second;
    return provisional_value(v, lower_due <= reached, upper_due <= reached);
}

// As widened_by_delays, without aborting: none where a sum does not fit.
template <OutputValueType T>
std::optional<T> widened_by_delays_if_fits(const T& v, Duration x, std::pair<Duration, Duration> delays,
                                           Duration reached) {
    Duration lower_due;
    Duration upper_due;
    if (!add_fits(x, delays.first, lower_due) || !add_fits(x, delays.second, upper_due)) return std::nullopt;
    return provisional_value(v, lower_due <= reached, upper_due <= reached);
}

// An until operand's value where it has no usable sample: false, NaN (which
// the f64 minimum ignores, so phi's running value stands alone) or (-inf,
// +inf).
template <OutputValueType T>
constexpr T unknown_operand_value() {
    return OutputValue<T>::provisional(OutputValue<T>::top(), false, false);
}

// Only the upper bound kept: what a conjunction with v can still reach when
// v's lower bound is not final. (-inf, hi) for intervals, false for bool, v
// itself for f64.
template <OutputValueType T>
constexpr T upper_only_value(const T& v) {
    return provisional_value(v, false, true);
}

}  // namespace wexla
