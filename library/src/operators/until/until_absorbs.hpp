#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/robustness_interval.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// Whether joining any value at most `left_meet` leaves `until` as it is: then
// no later candidate can change the until value, since phi's running
// conjunction only falls and every candidate value lies below it. A NaN
// running value can still rise (the minimum ignores it), so it never
// qualifies; the test is exact, zeros' signs included.
inline bool until_absorbs(bool until, bool left_meet) { return until || !left_meet; }
inline bool until_absorbs(double until, double left_meet) {
    return !std::isnan(left_meet) && !std::isnan(until) &&
           std::bit_cast<std::uint64_t>(max_num(until, left_meet)) == std::bit_cast<std::uint64_t>(until);
}
inline bool until_absorbs(RobustnessInterval until, RobustnessInterval left_meet) {
    return until_absorbs(until.lo, left_meet.lo) && until_absorbs(until.hi, left_meet.hi);
}

}  // namespace wexla
