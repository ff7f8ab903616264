/*
 * Checks how a monitor's output is turned into verdicts, both as text (format_verdicts) and as
 * steps (collect_verdicts). f64_output builds a hand-made output from nested lists of time/value
 * pairs, one list per evaluation, and each test compares the result against a literal. The
 * expected results show one verdict per distinct timestamp, in ascending time order, with the
 * value reported last for a time replacing earlier ones, whether both reports come from one
 * evaluation or from two. A randomized test checks the same rule against a std::map that is
 * overwritten in output order.
 */
#include "monitor/verdicts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "monitor/hand_made_output.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One output as given by a case: seconds goes through seconds_to_duration, so 0.25 becomes the
// 250ms seen in the expected text.
struct Out {
    double seconds;
    double value;
};

// One f64 output: each inner list is one evaluation's outputs.
MonitorOutput<double> f64_output(const std::vector<std::vector<Out>>& evaluations, bool with_input = true) {
    // Every evaluation shares this input at 9 s. The verdicts carry the outputs' times, so 9 s
    // never appears in the expected text.
    const Step<double> input{intern_name("x"), 0.0, Duration::from_secs(9)};
    std::vector<Evaluation<double>> entries;
    for (const auto& outputs : evaluations) {
        Evaluation<double>& e = entries.emplace_back(input);
        for (const Out& o : outputs) e.outputs.push_back(output_step(o.value, seconds_to_duration(o.seconds)));
    }
    // Passing with_input = false gives no input step; collect_verdicts then leaves the signal name
    // empty, as checked further down.
    return hand_made_output<double>(with_input ? std::optional(input) : std::nullopt, entries);
}

struct VerdictCase {
    const char* name;
    std::vector<std::vector<Out>> evaluations;
    const char* text;
};

class VerdictText : public testing::TestWithParam<VerdictCase> {};

// Each expected text is the whole string: lines joined by a newline with none at the end, or the
// fixed message when no output exists.
TEST_P(VerdictText, OneLinePerDistinctTime) {
    EXPECT_EQ(format_verdicts(f64_output(GetParam().evaluations)), GetParam().text);
}

// In EarlierTimeReportedLater the second evaluation reports 0.25 s and 1.5 s after the first
// reported 1.5 s and 2 s. The text is sorted, and 1.5 s shows 5.0 from the later report.
// NumberForms shows whole numbers keeping ".0", very large and very small values in exponent form,
// and spelled-out -inf and NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictText,
    testing::Values(VerdictCase{"NoEvaluations", {}, "No verdicts available"},
                    VerdictCase{"OnlyEmptyOutputs", {{}, {}}, "No verdicts available"},
                    VerdictCase{"Single", {{{2, 0.5}}}, "t=2s: 0.5"},
                    VerdictCase{"SameTimeInOneEvaluation", {{{1, 1}, {1, 2}}}, "t=1s: 2.0"},
                    VerdictCase{"SameTimeInTwoEvaluations", {{{1, 1}}, {}, {{1, 3}}}, "t=1s: 3.0"},
                    VerdictCase{"EarlierTimeReportedLater",
                                {{{1.5, -1}, {2, 2}}, {{0.25, 4}, {1.5, 5}}},
                                "t=250ms: 4.0\nt=1.5s: 5.0\nt=2s: 2.0"},
                    VerdictCase{"ZeroTime", {{{0, -0.5}}}, "t=0ns: -0.5"},
                    VerdictCase{"NumberForms",
                                {{{1, 1}, {2, 1e16}, {3, 0.00001}, {4, -kInf}, {5, std::nan("")}}},
                                "t=1s: 1.0\nt=2s: 1e16\nt=3s: 1e-5\nt=4s: -inf\nt=5s: NaN"}),
    [](const testing::TestParamInfo<VerdictCase>& param_info) { return std::string(param_info.param.name); });

TEST(FormatVerdicts, BoolAndIntervalValues) {
    // The outputs are given at 1 s and then at 0 s, and they print sorted by time.
    const MonitorOutput<bool> b = hand_made_output<bool>(
        std::nullopt, {{{}, {output_step(false, Duration::from_secs(1)), output_step(true, Duration::zero())}}});
    EXPECT_EQ(format_verdicts(b), "t=0ns: true\nt=1s: false");

    const MonitorOutput<RobustnessInterval> r = hand_made_output<RobustnessInterval>(
        std::nullopt, {{{},
                        {output_step(RobustnessInterval{-1, kInf}, Duration::from_secs(3)),
                         output_step(RobustnessInterval{-kInf, kInf}, Duration::from_secs(4))}}});
    EXPECT_EQ(format_verdicts(r), "t=3s: RobustnessInterval(-1.0, inf)\nt=4s: RobustnessInterval(-inf, inf)");
}

TEST(CollectVerdicts, StepsCarryTheInputSignal) {
    const Step<double> x{intern_name("x"), 0.0, Duration::from_secs(9)};
    // held_briefly is valid only until 2 s, yet the collected verdict gets valid_until max. It is
    // also renamed from kOutputSignal to the input's signal.
    const Step<double> held_briefly{kOutputSignal, 1.0, Duration::from_secs(1), Duration::from_secs(2)};
    std::vector<Step<double>> v = collect_verdicts(hand_made_output<double>(x, {{x, {held_briefly}}}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].signal.view(), "x");
    EXPECT_EQ(v[0].valid_until, Duration::max());

    v = collect_verdicts(f64_output({{{1, 1}}}, false));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].signal.view(), "");
}

// Against a plain ordered map fed in output order, over outputs with many
// repeated and out-of-order times.
TEST(CollectVerdicts, AgreesWithAnOrderedMap) {
    // A fixed starting state makes every run draw the same sequence. next(bound) keeps the high
    // bits of the state and takes them modulo bound, giving a value in [0, bound).
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    for (int round = 0; round < 200; ++round) {
        // Between 0 and 4 evaluations with 0 to 5 outputs each. Times fall on only 8
        // quarter-second slots (0 to 1.75 s), so repeated and out-of-order times are common.
        std::vector<Evaluation<RobustnessInterval>> entries(next(5));
        std::map<Duration, RobustnessInterval> reference;
        for (Evaluation<RobustnessInterval>& entry : entries) {
            const std::uint64_t outputs = next(6);
            for (std::uint64_t o = 0; o < outputs; ++o) {
                const Duration t = Duration::from_millis(next(8) * 250);
                const RobustnessInterval v{static_cast<double>(round), static_cast<double>(next(100))};
                entry.outputs.push_back(output_step(v, t));
                // Assigning into the map keeps the last value for each time, and the map iterates
                // in ascending time: the order and the rule that collect_verdicts must match.
                reference[t] = v;
            }
        }
        const std::vector<Step<RobustnessInterval>> verdicts =
            collect_verdicts(hand_made_output<RobustnessInterval>(std::nullopt, entries));
        ASSERT_EQ(verdicts.size(), reference.size());
        std::size_t i = 0;
        for (const auto& [t, v] : reference) {
            EXPECT_EQ(verdicts[i].timestamp, t);
            EXPECT_EQ(verdicts[i].value, v);
            ++i;
        }
    }
}

}  // namespace
}  // namespace wexla
