#include "core/duration.hpp"

#include <bit>
#include <cstdint>

#include "core/fatal_error.hpp"

namespace wexla {

namespace {
__extension__ using U128 = unsigned __int128;
}  // namespace

void duration_add_overflow() { fatal("overflow when adding durations"); }

Duration seconds_to_duration_exact(double seconds) {
    if (seconds < 0.0) fatal("cannot convert float seconds to Duration: value is negative");
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(seconds < kTwoTo64)) fatal("cannot convert float seconds to Duration: value is either too big or NaN");

    // Split exactly: the whole part of a double converts exactly, and so
    // does it back when there is a fraction (then it is below 2^53);
    // seconds - whole is exact (Sterbenz: whole <= seconds < 2 whole, or
    // whole is 0). Doubles of 2^53 or more have no fraction at all.
    // Below 2^63 (any time a stream carries) the signed conversions serve,
    // one instruction each where the unsigned ones take a dozen.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(seconds < kTwoTo63)) return {static_cast<std::uint64_t>(seconds), 0};  // no fraction up there
    const auto secs = static_cast<std::int64_t>(seconds);
    const double fraction = seconds - static_cast<double>(secs);
    if (fraction == 0.0) return {static_cast<std::uint64_t>(secs), 0};

    const auto whole_secs = static_cast<std::uint64_t>(secs);

    // fraction = m * 2^-shift exactly, read from its bits: an integer
    // mantissa m < 2^53 and, as fraction < 1, shift > 52 (a subnormal has no
    // hidden bit and the smallest exponent). The nanosecond count is
    // m * 1e9 / 2^shift, rounded half to even; the product needs at most
    // 53 + 30 bits, so 128-bit arithmetic is exact.
    const auto bits = std::bit_cast<std::uint64_t>(fraction);
    const auto biased = static_cast<int>(bits >> 52);
    constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
    const std::uint64_t m = biased == 0 ? bits & kMantissa : (bits & kMantissa) | (std::uint64_t{1} << 52);
    const int shift = biased == 0 ? 1074 : 1075 - biased;
    // Below half a nanosecond: m * 1e9 < 2^83 <= 2^(shift - 1) from here on.
    if (shift >= 84) return {whole_secs, 0};
    const U128 product = static_cast<U128>(m) * Duration::kNanosPerSecond;
    U128 quotient = product >> shift;
    const U128 remainder = product - (quotient << shift);
    const U128 half = static_cast<U128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    const auto nanos = static_cast<std::uint64_t>(quotient);
    if (nanos >= Duration::kNanosPerSecond) {
        // The fraction rounded up to a whole second. The seconds cannot overflow:
        // a double with a fraction is below 2^53.
        return {whole_secs + 1, 0};
    }
    return {whole_secs, static_cast<std::uint32_t>(nanos)};
}

double duration_to_seconds(Duration d) {
    return static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9;
}

}  // namespace wexla
