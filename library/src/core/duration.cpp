#include "core/duration.hpp"

#include <cmath>

#include "core/fatal_error.hpp"

namespace wexla {

namespace {
__extension__ using U128 = unsigned __int128;
}  // namespace

void duration_add_overflow() { fatal("overflow when adding durations"); }

Duration seconds_to_duration(double seconds) {
    if (seconds < 0.0) fatal("cannot convert float seconds to Duration: value is negative");
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(seconds < kTwoTo64)) fatal("cannot convert float seconds to Duration: value is either too big or NaN");

    // Split exactly: the whole part of a double is exact, and so is the
    // fraction seconds - whole (Sterbenz). Doubles of 2^53 or more have no
    // fraction at all.
    double whole = std::floor(seconds);
    double fraction = seconds - whole;
    auto secs = static_cast<std::uint64_t>(whole);
    if (fraction == 0.0) return {secs, 0};

    // fraction = m * 2^e exactly with an integer mantissa m < 2^53 and e < 0.
    // The nanosecond count is m * 1e9 / 2^-e, rounded half to even; the
    // product needs at most 53 + 30 bits, so 128-bit arithmetic is exact.
    int exponent = 0;
    double mantissa = std::frexp(fraction, &exponent);  // fraction = mantissa * 2^exponent, 0.5 <= mantissa < 1
    auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    int shift = 53 - exponent;  // fraction = m / 2^shift, shift >= 53
    U128 scaled = static_cast<U128>(m) * Duration::kNanosPerSecond;
    U128 quotient = 0;
    U128 remainder = scaled;
    if (shift < 128) {
        quotient = scaled >> shift;
        remainder = scaled - (quotient << shift);
    }
    U128 half = shift < 128 ? static_cast<U128>(1) << (shift - 1) : 0;
    if (shift < 128) {
        if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    }  // a shift of 128 or more leaves less than half a nanosecond: rounds to 0
    auto nanos = static_cast<std::uint64_t>(quotient);
    if (nanos >= Duration::kNanosPerSecond) {
        // The fraction rounded up to a whole second. The seconds cannot overflow:
        // a double with a fraction is below 2^53.
        return {secs + 1, 0};
    }
    return {secs, static_cast<std::uint32_t>(nanos)};
}

double duration_to_seconds(Duration d) {
    return static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9;
}

}  // namespace wexla
