/*
 * Tests for Duration: ordering, checked addition that aborts on overflow, subtraction that
 * saturates at zero, and conversion between double seconds and Duration. The seconds-to-Duration
 * conversion is checked two ways: against hand-picked cases that include exact half-nanosecond
 * ties, and against reference_duration, which rounds the exact 128-bit product over random and
 * near-tie inputs. Both seconds_to_duration and seconds_to_duration_exact are compared with the
 * reference. abort_text captures the message a failing call aborts with, so refusals are checked
 * by their exact wording.
 */
#include "core/duration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "test_support.hpp"

namespace wexla {
namespace {

TEST(Duration, OrdersBySecondsThenNanoseconds) {
    EXPECT_LT((Duration{1, 999'999'999}), (Duration{2, 0}));
    EXPECT_LT((Duration{2, 0}), (Duration{2, 1}));
    EXPECT_EQ((Duration{3, 5}), (Duration{3, 5}));
    // Elsewhere in these tests Duration::max() prints as 18446744073709551615.999999999s, so this
    // operand is the duration one nanosecond below it.
    EXPECT_LT((Duration{UINT64_MAX, 999'999'998}), Duration::max());
}

TEST(Duration, AdditionCarriesAndAbortsOnOverflow) {
    // The nanoseconds sum to 1'100'000'000, so one second carries over: 1 + 2 + 1 = 4 s, with
    // 100'000'000 ns left.
    EXPECT_EQ(checked_add({1, 600'000'000}, {2, 500'000'000}), (Duration{4, 100'000'000}));
    // A nanosecond carry may bring the seconds up to exactly UINT64_MAX without counting as
    // overflow.
    EXPECT_EQ(checked_add({UINT64_MAX - 1, 999'999'999}, {0, 1}), (Duration{UINT64_MAX, 0}));
    // Overflow through the nanosecond carry and overflow of the whole seconds abort with the same
    // message.
    EXPECT_EQ(abort_text([] { checked_add(Duration::max(), {0, 1}); }), "overflow when adding durations");
    EXPECT_EQ(abort_text([] { checked_add({UINT64_MAX, 0}, {1, 0}); }), "overflow when adding durations");
}

TEST(Duration, SubtractionSaturatesAtZero) {
    // One second is borrowed: 4 s and 1'000'000'100 ns, minus 2 s and 200 ns, leaves 2 s and
    // 999'999'900 ns.
    EXPECT_EQ(saturating_sub({5, 100}, {2, 200}), (Duration{2, 999'999'900}));
    // A result below zero is clamped to zero rather than aborting.
    EXPECT_EQ(saturating_sub({2, 0}, {5, 0}), Duration::zero());
    EXPECT_EQ(saturating_sub({2, 0}, {2, 0}), Duration::zero());
}

struct SecondsCase {
    double seconds;
    Duration expected;
};

class SecondsToDuration : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(SecondsToDuration, RoundsToNearestNanosecondTiesToEven) {
    // On failure the input seconds are streamed so the failing case can be identified.
    EXPECT_EQ(seconds_to_duration(GetParam().seconds), GetParam().expected) << GetParam().seconds;
}

// Ties go to the even count: 976562.5 rounds down to 976562 and 2929687.5 rounds up to 2929688.
// 1e-10 and the smallest subnormal 5e-324 both round to zero. nextafter(2^64, 0) is 2^64 - 2048, a
// whole number. 2^52 - 0.5 keeps its exact half second. -0.0 is accepted and gives zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsToDuration,
    ::testing::Values(SecondsCase{1.5, {1, 500'000'000}}, SecondsCase{0.1, {0, 100'000'000}},
                      SecondsCase{-0.0, {0, 0}}, SecondsCase{0.0, {0, 0}},
                      // 2^-10 s = 976562.5 ns and 3 * 2^-10 s = 2929687.5 ns: exact ties
                      SecondsCase{std::ldexp(1.0, -10), {0, 976'562}},
                      SecondsCase{3 * std::ldexp(1.0, -10), {0, 2'929'688}},
                      SecondsCase{0.9999999996, {1, 0}},  // the fraction carries into the seconds
                      SecondsCase{std::nextafter(1.0, 0.0), {1, 0}},  // its product in doubles is 1e9 itself
                      SecondsCase{1e-10, {0, 0}}, SecondsCase{5e-324, {0, 0}},
                      SecondsCase{std::nextafter(18446744073709551616.0, 0.0), {18446744073709549568ULL, 0}},
                      SecondsCase{4503599627370495.5, {4503599627370495, 500'000'000}}));

// The nanosecond count by another route: frexp and ldexp split the fraction,
// and the rounding is done on the exact 128-bit product.
Duration reference_duration(double seconds) {
    // __extension__ lets the non-standard 128-bit integer type compile without pedantic warnings.
    __extension__ using U128 = unsigned __int128;
    const double whole = std::floor(seconds);
    // For non-negative input, subtracting the floor is exact, so no rounding happens before the
    // product is formed.
    const double fraction = seconds - whole;
    const auto secs = static_cast<std::uint64_t>(whole);
    if (fraction == 0.0) return {secs, 0};
    int exponent = 0;
    // frexp returns a mantissa in [0.5, 1) with fraction = mantissa * 2^exponent, and exponent is
    // at most zero here.
    const double mantissa = std::frexp(fraction, &exponent);
    // Scaling by 2^53 makes the mantissa an integer m below 2^53, so the fraction is exactly m /
    // 2^(53 - exponent).
    const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int shift = 53 - exponent;
    // At shift 128 or more the fraction is below 2^-75 s, far under half a nanosecond; shifting a
    // 128-bit value that far would also be undefined.
    if (shift >= 128) return {secs, 0};
    // m * 1e9 is below 2^83, so the product is exact in 128 bits.
    const U128 scaled = static_cast<U128>(m) * 1'000'000'000u;
    U128 quotient = scaled >> shift;
    const U128 remainder = scaled - (quotient << shift);
    const U128 half = static_cast<U128>(1) << (shift - 1);
    // Round half to even. Worked example for 2^-10: exponent is -9, m is 2^52, shift is 62, the
    // quotient is 976562 and the remainder equals half, so the even quotient is kept.
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    // Rounding up can reach a whole second, which carries into the seconds.
    if (quotient >= 1'000'000'000u) return {secs + 1, 0};
    return {secs, static_cast<std::uint32_t>(quotient)};
}

// Random magnitudes from 2^-60 to 2^63 with random mantissas, and dyadic
// fractions k / 2^j that fall on or next to the ties between nanoseconds.
TEST(SecondsToDuration, AgreesWithTheReferenceSplit) {
    // A fixed seed keeps every run's inputs the same, so a failure reproduces.
    std::uint64_t state = 0x2545f4914f6cdd1du;
    // A 64-bit xorshift generator with shifts 13, 7 and 17.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200'000; ++i) {
        // The top 53 random bits fit a double exactly, and the exponent ranges over -113 to 10.
        const double random = std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 124) - 113);
        // An integer below 4096 plus k / 2^j with k below 1024 and j below 40; such fractions
        // often land exactly on a half nanosecond.
        const double dyadic = static_cast<double>(next() % 4096) + std::ldexp(static_cast<double>(next() % 1024), -static_cast<int>(next() % 40));
        // Each dyadic value is also tried one ulp below and one ulp above, probing both sides of a
        // tie.
        for (const double seconds : {random, dyadic, std::nextafter(dyadic, 0.0), std::nextafter(dyadic, 1e300)}) {
            // hexfloat prints the exact bits of the failing input; ASSERT stops at the first
            // mismatch rather than flooding the output.
            ASSERT_EQ(seconds_to_duration(seconds), reference_duration(seconds)) << std::hexfloat << seconds;
            ASSERT_EQ(seconds_to_duration_exact(seconds), reference_duration(seconds)) << std::hexfloat << seconds;
        }
    }
}

TEST(SecondsToDuration, RefusesNegativeNanAndTooLarge) {
    const std::string negative = "cannot convert float seconds to Duration: value is negative";
    const std::string too_big = "cannot convert float seconds to Duration: value is either too big or NaN";
    const double inf = std::numeric_limits<double>::infinity();
    // Even a tiny negative value aborts instead of rounding to zero, unlike -0.0 above.
    EXPECT_EQ(abort_text([] { seconds_to_duration(-1e-12); }), negative);
    EXPECT_EQ(abort_text([&] { seconds_to_duration(-inf); }), negative);
    EXPECT_EQ(abort_text([] { seconds_to_duration(std::nan("")); }), too_big);
    EXPECT_EQ(abort_text([&] { seconds_to_duration(inf); }), too_big);
    // 2^64 itself is refused, because its whole seconds no longer fit in 64 bits.
    EXPECT_EQ(abort_text([] { seconds_to_duration(18446744073709551616.0); }), too_big);
}

TEST(DurationToSeconds, AddsTheFractionInDoublePrecision) {
    EXPECT_EQ(duration_to_seconds({1, 500'000'000}), 1.5);
    EXPECT_EQ(duration_to_seconds({0, 1}), 1e-9);
    EXPECT_EQ(duration_to_seconds({0, 250'000'000}), 0.25);
}

}  // namespace
}  // namespace wexla
