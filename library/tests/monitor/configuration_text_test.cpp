/*
 * Checks configuration_text, which renders a MonitorEngine's specification, algorithm, semantics,
 * interpolation and temporal depth as an indented block. A Variables section follows only while
 * the engine's context has entries. make_engine builds each engine around a ScriptedRoot that
 * supplies the given specification text and depth, so the output can be pinned exactly. The
 * context is read at each call, so later changes through a shared handle show up.
 */
#include "monitor/configuration_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "monitor/scripted_root.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

template <OutputValueType T>
MonitorEngine<T> make_engine(std::string spec, Duration depth, VariablesContext variables, Algorithm algorithm,
                             Semantics semantics, SignalInterpolation interpolation) {
    // The evaluation rule does nothing, since these tests only read the configuration text.
    auto rule = [](const Step<double>&, std::vector<Step<T>>&) {};
    return MonitorEngine<T>(SignalSynchronizer(interpolation), std::nullopt,
                            std::make_unique<ScriptedRoot<T>>(std::make_shared<RootLog>(), rule, std::move(spec), depth),
                            std::move(variables), algorithm, semantics, /*nesting_depth=*/1);
}

TEST(ConfigurationText, ReportsTheMonitor) {
    VariablesContext variables = new_variables_context();
    // An integral value prints without a fraction, as 2.
    variables.set("limit", 2);
    const MonitorEngine<double> engine =
        make_engine<double>("G[0, 5](x > 0.5)", Duration::from_secs(5), variables, Algorithm::Incremental,
                            Semantics::DelayedQuantitative, SignalInterpolation::ZeroOrderHold);
    EXPECT_EQ(configuration_text(engine),
              "STL Monitor Configuration:\n"
              "  Specification: G[0, 5](x > 0.5)\n"
              "  Algorithm: Incremental\n"
              "  Semantics: DelayedQuantitative\n"
              "  Signal interpolation: ZeroOrderHold\n"
              "  Temporal Depth: 5s\n"
              "  Variables:\n"
              "    $limit = 2\n");
}

TEST(ConfigurationText, NoVariablesNoVariablesLine) {
    const MonitorEngine<RobustnessInterval> engine =
        make_engine<RobustnessInterval>("(¬(x > 0)) v (y < 1)", Duration::zero(), new_variables_context(),
                                        Algorithm::Naive, Semantics::RobustnessInterval, SignalInterpolation::Linear);
    // An empty context leaves out the Variables heading entirely, and a zero depth prints as 0ns.
    EXPECT_EQ(configuration_text(engine),
              "STL Monitor Configuration:\n"
              "  Specification: (¬(x > 0)) v (y < 1)\n"
              "  Algorithm: Naive\n"
              "  Semantics: RobustnessInterval\n"
              "  Signal interpolation: Linear\n"
              "  Temporal Depth: 0ns\n");
}

// The text reads the shared context at each call.
TEST(ConfigurationText, ShowsTheVariablesOfTheMoment) {
    VariablesContext variables = new_variables_context();
    // The engine holds a copy of this handle, so the values set below reach it.
    const MonitorEngine<bool> engine =
        make_engine<bool>("x > $v", Duration::from_millis(1500), variables, Algorithm::Incremental,
                          Semantics::EagerQualitative, SignalInterpolation::ZeroOrderHold);
    const std::string head =
        "STL Monitor Configuration:\n"
        "  Specification: x > $v\n"
        "  Algorithm: Incremental\n"
        "  Semantics: EagerQualitative\n"
        "  Signal interpolation: ZeroOrderHold\n"
        "  Temporal Depth: 1.5s\n";
    struct Case {
        double value;
        const char* line;
    };
    // Numbers print in their shortest form: 0.25, 3, a negative zero as -0, and 1e20 as its full
    // twenty-one digits rather than in exponent form.
    const Case cases[] = {{0.25, "    $v = 0.25\n"}, {3, "    $v = 3\n"}, {-0.0, "    $v = -0\n"},
                          {1e20, "    $v = 100000000000000000000\n"}};
    for (const Case& c : cases) {
        variables.set("v", c.value);
        EXPECT_EQ(configuration_text(engine), head + "  Variables:\n" + c.line);
    }
    // Removing the only entry drops the whole Variables section again.
    variables.remove("v");
    EXPECT_EQ(configuration_text(engine), head);
    variables.set("a", 1);
    variables.set("b", 2);
    const std::string text = configuration_text(engine);
    const std::string ab = head + "  Variables:\n    $a = 1\n    $b = 2\n";
    const std::string ba = head + "  Variables:\n    $b = 2\n    $a = 1\n";
    EXPECT_TRUE(text == ab || text == ba) << text;  // the context's order is not defined
    // Clearing has the same effect as removing every entry.
    variables.clear();
    EXPECT_EQ(configuration_text(engine), head);
}

}  // namespace
}  // namespace wexla
