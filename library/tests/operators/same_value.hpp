#pragma once

// Value equality for test expectations: NaN matches NaN and the sign of zero
// counts, so a route that differs only in those still shows.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/number_text.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"

namespace wexla {

inline bool same_value(bool a, bool b) { return a == b; }
inline bool same_value(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}
inline bool same_value(RobustnessInterval a, RobustnessInterval b) {
    return same_value(a.lo, b.lo) && same_value(a.hi, b.hi);
}

inline void PrintTo(RobustnessInterval v, std::ostream* os) {
    *os << '(' << debug_double(v.lo) << ", " << debug_double(v.hi) << ')';
}

// (time, value) pairs: what a node returned, without the fixed fields.
template <typename T>
struct Timed {
    Duration t;
    T value;
    friend bool operator==(const Timed& a, const Timed& b) { return a.t == b.t && same_value(a.value, b.value); }
    friend void PrintTo(const Timed& x, std::ostream* os) {
        *os << debug_duration(x.t) << ": ";
        if constexpr (std::is_same_v<T, RobustnessInterval>) {
            PrintTo(x.value, os);
        } else if constexpr (std::is_same_v<T, double>) {
            *os << debug_double(x.value);
        } else {
            *os << (x.value ? "true" : "false");
        }
    }
};

// The outputs as (time, value), checking the fields every output carries.
template <typename T>
std::vector<Timed<T>> timed(const std::vector<Step<T>>& steps) {
    std::vector<Timed<T>> out;
    for (const Step<T>& s : steps) {
        if (s.signal.view() != "output" || !s.valid_until.is_max()) {
            ADD_FAILURE() << "an output step with signal '" << s.signal.view() << "'";
        }
        out.push_back({s.timestamp, s.value});
    }
    return out;
}

}  // namespace wexla
