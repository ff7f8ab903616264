#pragma once

// Operator outputs compared and printed bit for bit, for the tests that run
// two implementations of one node side by side: zeros' signs and NaN
// payloads count, and a mismatch prints each value with its bits.

#include <bit>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "core/number_text.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"

namespace wexla {

inline bool same_bits(bool a, bool b) { return a == b; }
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool same_bits(RobustnessInterval a, RobustnessInterval b) {
    return same_bits(a.lo, b.lo) && same_bits(a.hi, b.hi);
}

inline std::string bits_text(double v) {
    std::ostringstream os;
    os << debug_double(v) << "[" << std::hex << std::bit_cast<std::uint64_t>(v) << "]";
    return os.str();
}
inline std::string value_text(bool v) { return v ? "true" : "false"; }
inline std::string value_text(double v) { return bits_text(v); }
inline std::string value_text(RobustnessInterval v) { return "(" + bits_text(v.lo) + ", " + bits_text(v.hi) + ")"; }

// " t: value;" per output, or " (none)".
template <typename T>
std::string outputs_text(const std::vector<Step<T>>& out) {
    std::string text;
    for (const Step<T>& s : out) text += " " + debug_duration(s.timestamp) + ": " + value_text(s.value) + ";";
    return text.empty() ? " (none)" : text;
}

// What `run` threw, as " threw: <what>", or empty.
template <typename Run>
std::string thrown_text(Run run) {
    try {
        run();
    } catch (const std::exception& e) {
        return std::string(" threw: ") + e.what();
    }
    return {};
}

}  // namespace wexla
