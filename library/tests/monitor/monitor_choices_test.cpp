/*
 * Checks that each monitor choice enum occupies one byte, has the expected underlying number, and
 * spells its name through the matching text function exactly as the enumerator is written.
 */
#include "monitor/monitor_choices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace wexla {
namespace {

// Fixes the storage size of all three enums at one byte, so the std::uint8_t casts below lose
// nothing.
static_assert(sizeof(Semantics) == 1 && sizeof(Algorithm) == 1 && sizeof(SignalInterpolation) == 1);

// value is the enumerator as a number, text is what its text function returned, and expected is
// the spelling that text must equal.
struct Choice {
    std::uint8_t value;
    std::string_view text;
    std::string_view expected;
};

TEST(MonitorChoices, ValuesAndTexts) {
    const Choice choices[] = {
        {static_cast<std::uint8_t>(Semantics::RobustnessInterval), semantics_text(Semantics::RobustnessInterval), "RobustnessInterval"},
        {static_cast<std::uint8_t>(Semantics::DelayedQuantitative), semantics_text(Semantics::DelayedQuantitative), "DelayedQuantitative"},
        {static_cast<std::uint8_t>(Semantics::DelayedQualitative), semantics_text(Semantics::DelayedQualitative), "DelayedQualitative"},
        {static_cast<std::uint8_t>(Semantics::EagerQualitative), semantics_text(Semantics::EagerQualitative), "EagerQualitative"},
        {static_cast<std::uint8_t>(Algorithm::Naive), algorithm_text(Algorithm::Naive), "Naive"},
        {static_cast<std::uint8_t>(Algorithm::Incremental), algorithm_text(Algorithm::Incremental), "Incremental"},
        {static_cast<std::uint8_t>(SignalInterpolation::ZeroOrderHold), signal_interpolation_text(SignalInterpolation::ZeroOrderHold), "ZeroOrderHold"},
        {static_cast<std::uint8_t>(SignalInterpolation::Linear), signal_interpolation_text(SignalInterpolation::Linear), "Linear"},
    };
    // Each enum counts from zero in declaration order: the four Semantics take 0 to 3, and
    // Algorithm and SignalInterpolation take 0 and 1.
    const std::uint8_t expected_values[] = {0, 1, 2, 3, 0, 1, 0, 1};
    for (std::size_t i = 0; i < std::size(choices); ++i) {
        // The streamed spelling tells which entry failed.
        EXPECT_EQ(choices[i].value, expected_values[i]) << choices[i].expected;
        EXPECT_EQ(choices[i].text, choices[i].expected);
    }
}

}  // namespace
}  // namespace wexla
