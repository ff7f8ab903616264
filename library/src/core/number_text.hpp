#pragma once

#include <string>

#include "core/duration.hpp"

namespace wexla {

// The shortest decimal that reads back to the same double, in positional
// notation: "5", "0.5", "-0", 1e20 as a 1 and twenty zeros, "NaN", "inf", "-inf".
// Used by the formula notation and by every user-facing number.
void append_shortest_decimal(std::string& out, double value);
std::string shortest_decimal(double value);

// A time interval bound as seconds in the shortest decimal ("1.5", "0.25", "0").
void append_duration_seconds(std::string& out, Duration d);

// Debug form of a double: shortest round-trip digits with at least one digit
// after the point ("1.0", "-0.0", "0.5"), or exponent form ("1e16", "1.5e-5")
// when the magnitude is 1e16 or more or below 1e-4 (zero excepted).
void append_debug_double(std::string& out, double value);
std::string debug_double(double value);

// Debug form of a Duration: the largest of s, ms, µs and ns in which it is at
// least 1 (zero in ns), trailing fraction zeros dropped ("1.5s", "250ms", "0ns").
void append_debug_duration(std::string& out, Duration d);
std::string debug_duration(Duration d);

}  // namespace wexla
