#pragma once

#include <cmath>
#include <concepts>
#include <limits>

#include "core/robustness_interval.hpp"

namespace wexla {

// The value algebra the operator algorithms are written against, once for all
// three output value types:
//
//   negate      not / minus / (lo, hi) -> (-hi, -lo)
//   conjoin     and / minimum / bound-wise minimum
//   disjoin     or  / maximum / bound-wise maximum
//   top         true / +inf / (+inf, +inf)     absorbs disjoin; the leaf True
//   bottom      false / -inf / (-inf, -inf)    absorbs conjoin; the leaf False
//   is_settled  always / always / lo == hi (never with a NaN bound)
//   provisional the form of a value held from an earlier sample while its
//               lower and upper bounds are not both final: each bound not yet
//               final widens to the infinity on its side.
//
// Minimum and maximum are IEEE 754 minNum and maxNum: a NaN operand drops out
// and only two NaNs give NaN.
template <typename T>
struct OutputValue;

template <typename T>
concept OutputValueType = requires(T a, T b, bool final_bound) {
    { OutputValue<T>::negate(a) } -> std::same_as<T>;
    { OutputValue<T>::conjoin(a, b) } -> std::same_as<T>;
    { OutputValue<T>::disjoin(a, b) } -> std::same_as<T>;
    { OutputValue<T>::top() } -> std::same_as<T>;
    { OutputValue<T>::bottom() } -> std::same_as<T>;
    { OutputValue<T>::is_settled(a) } -> std::same_as<bool>;
    { OutputValue<T>::provisional(a, final_bound, final_bound) } -> std::same_as<T>;
};

// minNum and maxNum. Equal operands are the same value except for the zeros,
// where -0 counts as the smaller: the result is then independent of the
// operand order, so two evaluation routes that combine the same values in
// different orders agree to the sign.
//
// The two ordered cases come first: they are false for a NaN, so the usual
// operands take two comparisons, and only equal or NaN operands reach the
// rest.
constexpr double min_num(double a, double b) {
    if (a < b) return a;
    if (b < a) return b;
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::signbit(a) ? a : b;  // a == b
}

constexpr double max_num(double a, double b) {
    if (a > b) return a;
    if (b > a) return b;
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::signbit(a) ? b : a;  // a == b
}

template <>
struct OutputValue<bool> {
    static constexpr bool negate(bool v) { return !v; }
    static constexpr bool conjoin(bool a, bool b) { return a && b; }
    static constexpr bool disjoin(bool a, bool b) { return a || b; }
    static constexpr bool top() { return true; }
    static constexpr bool bottom() { return false; }
    static constexpr bool is_settled(bool) { return true; }
    // Only a true that a final lower bound backs survives.
    static constexpr bool provisional(bool v, bool lower_final, bool /*upper_final*/) { return v && lower_final; }
};

template <>
struct OutputValue<double> {
    static constexpr double negate(double v) { return -v; }
    static constexpr double conjoin(double a, double b) { return min_num(a, b); }
    static constexpr double disjoin(double a, double b) { return max_num(a, b); }
    static constexpr double top() { return std::numeric_limits<double>::infinity(); }
    static constexpr double bottom() { return -std::numeric_limits<double>::infinity(); }
    static constexpr bool is_settled(double) { return true; }
    // A single number cannot be widened on one side: with neither bound final
    // it becomes NaN, which conjoin and disjoin then ignore.
    static constexpr double provisional(double v, bool lower_final, bool upper_final) {
        return lower_final || upper_final ? v : std::numeric_limits<double>::quiet_NaN();
    }
};

template <>
struct OutputValue<RobustnessInterval> {
    using I = RobustnessInterval;
    static constexpr I negate(I v) { return {-v.hi, -v.lo}; }
    static constexpr I conjoin(I a, I b) { return {min_num(a.lo, b.lo), min_num(a.hi, b.hi)}; }
    static constexpr I disjoin(I a, I b) { return {max_num(a.lo, b.lo), max_num(a.hi, b.hi)}; }
    static constexpr I top() { return {OutputValue<double>::top(), OutputValue<double>::top()}; }
    static constexpr I bottom() { return {OutputValue<double>::bottom(), OutputValue<double>::bottom()}; }
    static constexpr bool is_settled(I v) { return v.lo == v.hi; }
    // A bound kept on its own that is NaN widens as well: it says nothing
    // about where the value lies, and minimum and maximum would otherwise
    // drop it and let the other operand stand for a bound it does not back.
    // With both bounds final the value stays as it is, NaN bounds included.
    static constexpr I provisional(I v, bool lower_final, bool upper_final) {
        if (lower_final && upper_final) return v;
        return {lower_final && !std::isnan(v.lo) ? v.lo : OutputValue<double>::bottom(),
                upper_final && !std::isnan(v.hi) ? v.hi : OutputValue<double>::top()};
    }
};

static_assert(OutputValueType<bool> && OutputValueType<double> && OutputValueType<RobustnessInterval>);

}  // namespace wexla
