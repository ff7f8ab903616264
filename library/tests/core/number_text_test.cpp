/*
 * Tests text forms of numbers and durations. shortest_decimal writes doubles positionally, while
 * debug_double adds .0 to integral values and switches to exponent form outside a range.
 * debug_duration picks a unit, and append_duration_seconds appends plain decimal seconds. The
 * parameterized suites pair each input with its expected strings, and a null shortest entry skips
 * that check.
 */
#include "core/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wexla {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct NumberCase {
    double value;
    // Null for a value whose positional form is too long to list here; its length is checked
    // separately.
    const char* shortest;
    const char* debug;
};

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, ShortestAndDebugForms) {
    if (GetParam().shortest != nullptr) {
        EXPECT_EQ(shortest_decimal(GetParam().value), GetParam().shortest);
    }
    EXPECT_EQ(debug_double(GetParam().value), GetParam().debug);
}

// Debug switches to exponent form at 1e16 and below 1e-4, as 1e16 and 1e-7 show against
// 9999999999999998.0 and 1e-4. 2^64 prints its shortest round-trip digits padded with zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberText,
    ::testing::Values(NumberCase{5.0, "5", "5.0"}, NumberCase{-3.0, "-3", "-3.0"}, NumberCase{0.5, "0.5", "0.5"},
                      NumberCase{0.1, "0.1", "0.1"}, NumberCase{1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
                      NumberCase{1e-7, "0.0000001", "1e-7"}, NumberCase{1.5e-5, "0.000015", "1.5e-5"},
                      NumberCase{1e-4, "0.0001", "0.0001"}, NumberCase{1e20, "100000000000000000000", "1e20"},
                      NumberCase{1e16, "10000000000000000", "1e16"}, NumberCase{1e23, "100000000000000000000000", "1e23"},
                      NumberCase{18446744073709551616.0, "18446744073709552000", "1.8446744073709552e19"},
                      NumberCase{9999999999999998.0, "9999999999999998", "9999999999999998.0"},
                      NumberCase{-2.5e300, nullptr, "-2.5e300"}, NumberCase{0.0, "0", "0.0"},
                      NumberCase{-0.0, "-0", "-0.0"}, NumberCase{std::nan(""), "NaN", "NaN"},
                      NumberCase{kInf, "inf", "inf"}, NumberCase{-kInf, "-inf", "-inf"}));

TEST(NumberText, PositionalFormOfExtremes) {
    std::string huge = shortest_decimal(-2.5e300);
    EXPECT_EQ(huge.substr(0, 3), "-25");
    // A minus sign and 301 digits.
    EXPECT_EQ(huge.size(), 302u);
    // 0. followed by 323 zeros and a final 5.
    EXPECT_EQ(shortest_decimal(5e-324).size(), 2 + 323 + 1u);
}

struct DurationCase {
    Duration value;
    const char* debug;
    const char* seconds;
};

class DurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, DebugAndSecondsForms) {
    EXPECT_EQ(debug_duration(GetParam().value), GetParam().debug);
    std::string seconds;
    append_duration_seconds(seconds, GetParam().value);
    EXPECT_EQ(seconds, GetParam().seconds);
}

// Debug uses the largest unit that keeps the value at least 1 and trims trailing zeros:
// 250'000'000 ns becomes 250ms and 1'500 ns becomes 1.5µs. For max, debug keeps every nanosecond
// digit, while the seconds form matches the shortest decimal of 2^64 as a double.
INSTANTIATE_TEST_SUITE_P(Cases, DurationText,
                         ::testing::Values(DurationCase{{1, 500'000'000}, "1.5s", "1.5"},
                                           DurationCase{{0, 250'000'000}, "250ms", "0.25"},
                                           DurationCase{{0, 0}, "0ns", "0"}, DurationCase{{0, 1}, "1ns", "0.000000001"},
                                           DurationCase{{0, 1'500}, "1.5\u00b5s", "0.0000015"},
                                           DurationCase{{0, 1'000'001}, "1.000001ms", "0.001000001"},
                                           DurationCase{{2, 0}, "2s", "2"},
                                           DurationCase{{1, 1}, "1.000000001s", "1.000000001"},
                                           DurationCase{Duration::max(), "18446744073709551615.999999999s",
                                                        "18446744073709552000"}));

}  // namespace
}  // namespace wexla
