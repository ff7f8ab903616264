/*
 * Checks debug_text, which renders Steps, MonitorOutputs and robustness intervals in a struct-like
 * notation. An optional input shows as Some(...) or None, lists appear in brackets, signal names
 * are quoted with escapes, and durations carry units. Outputs are built directly with
 * hand_made_output and output_step rather than by a monitor, and cases are checked both on one
 * line and in the MultiLine layout.
 */
#include "monitor/debug_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "monitor/hand_made_output.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using namespace std::string_view_literals;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds an input step, interning the signal name.
Step<double> sample(std::string_view signal, double value, Duration t) { return {intern_name(signal), value, t}; }

TEST(DebugText, MonitorOutputOnOneLine) {
    const Step<double> x = sample("x", 0.7, Duration::from_secs(1));
    // The output pairs the input step with one evaluation, whose sync step is that same sample and
    // whose single output is true at 1s.
    const MonitorOutput<bool> out = hand_made_output<bool>(x, {{x, {output_step(true, Duration::from_secs(1))}}});
    EXPECT_EQ(debug_text(out),
              R"(MonitorOutput { input: Some(Step { signal: "x", value: 0.7, timestamp: 1s }), evaluations: )"
              R"([SyncStepResult { sync_step: Step { signal: "x", value: 0.7, timestamp: 1s }, outputs: )"
              R"([Step { signal: "output", value: true, timestamp: 1s }] }] })");

    // A default MonitorOutput has no input and no evaluations.
    EXPECT_EQ(debug_text(MonitorOutput<double>()), "MonitorOutput { input: None, evaluations: [] }");
    // Negative zero keeps its sign and a fraction in the text: -0.0.
    const MonitorOutput<double> no_input = hand_made_output<double>(std::nullopt, {{sample("y", -0.0, Duration::zero()), {}}});
    EXPECT_EQ(debug_text(no_input),
              R"(MonitorOutput { input: None, evaluations: [SyncStepResult { sync_step: )"
              R"(Step { signal: "y", value: -0.0, timestamp: 0ns }, outputs: [] }] })");
}

TEST(DebugText, ValuesOfEveryType) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // Doubles always show a fraction or an exponent (0.5, 1e16), and durations pick a unit: 250ms,
    // 1.5s, 7ns, 3s.
    const Case cases[] = {
        {debug_text(output_step(false, Duration::from_millis(250))), R"(Step { signal: "output", value: false, timestamp: 250ms })"},
        {debug_text(sample("x", 0.5, Duration::from_millis(1500))), R"(Step { signal: "x", value: 0.5, timestamp: 1.5s })"},
        {debug_text(sample("x", 1e16, Duration::from_nanos(7))), R"(Step { signal: "x", value: 1e16, timestamp: 7ns })"},
        {debug_text(output_step(RobustnessInterval{-1.0, kInf}, Duration::from_secs(3))),
         R"(Step { signal: "output", value: RobustnessInterval(-1.0, inf), timestamp: 3s })"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);

    std::string interval;
    // A robustness interval can be written alone into a string. Infinities print as inf and small
    // values in exponent form, as 1e-5.
    robustness_interval_debug({-kInf, 0.00001}, interval);
    EXPECT_EQ(interval, "RobustnessInterval(-inf, 1e-5)");
}

TEST(DebugText, SignalNamesAreQuotedWithEscapes) {
    // quote, line feed, backslash, single quote, tab, NUL, U+0301 (a grapheme extender)
    const Step<double> s = sample("a\"b\nc\\d'e\tf\0g\xcc\x81"sv, 1, Duration::zero());
    EXPECT_EQ(debug_text(s), R"(Step { signal: "a\"b\nc\\d'e\tf\0g\u{301}", value: 1.0, timestamp: 0ns })");
}

TEST(DebugText, MultiLineLayout) {
    // MultiLine puts each field on its own line with a trailing comma, indenting four spaces per
    // level.
    EXPECT_EQ(debug_text(output_step(true, Duration::from_secs(2)), DebugLayout::MultiLine),
              "Step {\n"
              "    signal: \"output\",\n"
              "    value: true,\n"
              "    timestamp: 2s,\n"
              "}");

    const Step<double> x = sample("x", 0.5, Duration::from_millis(1500));
    const MonitorOutput<RobustnessInterval> out = hand_made_output<RobustnessInterval>(
        x, {{x, {output_step(RobustnessInterval{-1.0, kInf}, Duration::from_secs(1))}},
            {sample("y", -0.0, Duration::zero()), {}}});
    // Nested values keep the same layout at each depth, and an empty outputs list stays on one
    // line as [].
    EXPECT_EQ(debug_text(out, DebugLayout::MultiLine),
              "MonitorOutput {\n"
              "    input: Some(\n"
              "        Step {\n"
              "            signal: \"x\",\n"
              "            value: 0.5,\n"
              "            timestamp: 1.5s,\n"
              "        },\n"
              "    ),\n"
              "    evaluations: [\n"
              "        SyncStepResult {\n"
              "            sync_step: Step {\n"
              "                signal: \"x\",\n"
              "                value: 0.5,\n"
              "                timestamp: 1.5s,\n"
              "            },\n"
              "            outputs: [\n"
              "                Step {\n"
              "                    signal: \"output\",\n"
              "                    value: RobustnessInterval(\n"
              "                        -1.0,\n"
              "                        inf,\n"
              "                    ),\n"
              "                    timestamp: 1s,\n"
              "                },\n"
              "            ],\n"
              "        },\n"
              "        SyncStepResult {\n"
              "            sync_step: Step {\n"
              "                signal: \"y\",\n"
              "                value: -0.0,\n"
              "                timestamp: 0ns,\n"
              "            },\n"
              "            outputs: [],\n"
              "        },\n"
              "    ],\n"
              "}");

    MonitorOutput<bool> none;
    EXPECT_EQ(debug_text(none, DebugLayout::MultiLine), "MonitorOutput {\n    input: None,\n    evaluations: [],\n}");
}

}  // namespace
}  // namespace wexla
