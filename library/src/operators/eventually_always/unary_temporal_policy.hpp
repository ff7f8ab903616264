#pragma once

#include <cmath>
#include <string_view>
#include <utility>

#include "core/duration.hpp"
#include "core/robustness_interval.hpp"
#include "core/time_interval.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// Wedge dominance: a new sample o makes an older sample b redundant for every
// window that holds both when the fold of the two is o's value anyway.
// at_least serves Eventually (maximum), at_most Always (minimum); equal bool
// or f64 values count, so a tie pops.
//
// A NaN f64 sample contributes nothing to a minimum or maximum, so any later
// sample makes it redundant; a NaN o dominates nothing. Were a NaN sample left
// standing, it would hide the samples after it from the one-sample fast path
// of the window fold (a window [5, NaN, 7] would fold to 5 under Eventually).
// An interval dominates only across its bounds (an equal interval only when
// both its bounds are equal); a NaN bound makes the test false.
inline constexpr bool at_least(bool o, bool b) { return o || !b; }
inline constexpr bool at_most(bool o, bool b) { return !o || b; }
inline constexpr bool at_least(double o, double b) { return std::isnan(b) || b <= o; }
inline constexpr bool at_most(double o, double b) { return std::isnan(b) || o <= b; }
inline constexpr bool at_least(RobustnessInterval o, RobustnessInterval b) { return b.hi <= o.lo; }
inline constexpr bool at_most(RobustnessInterval o, RobustnessInterval b) { return o.hi <= b.lo; }

// Whether the wedge decides a window's fold by its first sample. bool and f64
// values are totally ordered, so no sample of a wedge is exceeded by a later
// one. Intervals are only partially ordered: (1, 4) and (2, 3) do not dominate
// each other, both stay, and their fold (2, 4) is neither. The interval forms
// therefore fold each window sample by sample.
template <typename T>
inline constexpr bool kWedgeDecidesFold = true;
template <>
inline constexpr bool kWedgeDecidesFold<RobustnessInterval> = false;

// The two ways Eventually and Always differ; everything else of the node is
// shared.
struct EventuallyPolicy {
    static constexpr std::string_view kOpening = "F[";

    template <OutputValueType T>
    static constexpr T fold(T a, T b) {
        return OutputValue<T>::disjoin(a, b);
    }
    // The verdict of an empty or unknown window.
    template <OutputValueType T>
    static constexpr T neutral() {
        return OutputValue<T>::bottom();
    }
    // A value no later sample can change: an Eager verdict may come early.
    template <OutputValueType T>
    static constexpr T absorbing() {
        return OutputValue<T>::top();
    }
    template <OutputValueType T>
    static constexpr bool dominates(T o, T b) {
        return at_least(o, b);
    }
    // The lower bound of F[a, b](phi) at t is final once phi's lower bound at
    // t + a is; its upper bound needs phi's upper bounds up to t + b.
    static std::pair<Duration, Duration> decision_delays(std::pair<Duration, Duration> child,
                                                         const TimeInterval& interval) {
        return {child.first + interval.start, child.second + interval.end};
    }
};

struct AlwaysPolicy {
    static constexpr std::string_view kOpening = "G[";

    template <OutputValueType T>
    static constexpr T fold(T a, T b) {
        return OutputValue<T>::conjoin(a, b);
    }
    template <OutputValueType T>
    static constexpr T neutral() {
        return OutputValue<T>::top();
    }
    template <OutputValueType T>
    static constexpr T absorbing() {
        return OutputValue<T>::bottom();
    }
    template <OutputValueType T>
    static constexpr bool dominates(T o, T b) {
        return at_most(o, b);
    }
    static std::pair<Duration, Duration> decision_delays(std::pair<Duration, Duration> child,
                                                         const TimeInterval& interval) {
        return {child.first + interval.end, child.second + interval.start};
    }
};

}  // namespace wexla
