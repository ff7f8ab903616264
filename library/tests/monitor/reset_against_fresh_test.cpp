// A monitor reset in the middle of a stream against a freshly built one:
// random formulas, a random stream before the reset and another one after
// it (in time order or with the signals interleaved out of time order).
// From the reset on, both monitors take the same steps, and every output,
// verdicts and synchronised steps alike, must be the same, under every
// semantics, algorithm and interpolation that builds.
//
// WEXLA_DIFFERENTIAL_ITERATIONS and WEXLA_DIFFERENTIAL_SEED set the number
// of cases and the first seed, as for the naive-against-incremental test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/formula_definition.hpp"
#include "monitor/debug_text.hpp"
#include "monitor/monitor_builder.hpp"
#include "monitor/random_case.hpp"
#include "monitor/random_stream.hpp"
#include "core/robustness_interval.hpp"
#include "parser/formula_parser.hpp"

namespace wexla {
namespace {

struct Route {
    Semantics semantics;
    Algorithm algorithm;
    SignalInterpolation interpolation;
};

// Every combination the build accepts.
constexpr Route kRoutes[] = {
    {Semantics::DelayedQualitative, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
    {Semantics::DelayedQualitative, Algorithm::Incremental, SignalInterpolation::Linear},
    {Semantics::DelayedQualitative, Algorithm::Naive, SignalInterpolation::ZeroOrderHold},
    {Semantics::EagerQualitative, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
    {Semantics::EagerQualitative, Algorithm::Incremental, SignalInterpolation::Linear},
    {Semantics::DelayedQuantitative, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
    {Semantics::DelayedQuantitative, Algorithm::Naive, SignalInterpolation::ZeroOrderHold},
    {Semantics::RobustnessInterval, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
};

std::string route_text(const Route& r) {
    return std::string(semantics_text(r.semantics)) + " " + std::string(algorithm_text(r.algorithm)) + " " +
           std::string(signal_interpolation_text(r.interpolation));
}

template <OutputValueType T>
MonitorEngine<T> engine_for(const FormulaDefinition& f, const Route& r) {
    MonitorBuilder builder = set_algorithm(set_semantics(set_formula({}, clone_formula(f)), r.semantics), r.algorithm);
    builder = initialize_signals_to_zero(set_signal_interpolation(std::move(builder), r.interpolation));
    auto engine = build<T>(std::move(builder));
    if (!engine) ADD_FAILURE() << route_text(r) << " refused: " << engine.error();
    return std::move(*engine);
}

// The debug text of each output, one per step.
template <OutputValueType T>
std::vector<std::string> outputs_of(MonitorEngine<T>& engine, const std::vector<Step<double>>& stream) {
    std::vector<std::string> texts;
    for (const Step<double>& step : stream) texts.push_back(debug_text(engine.process_step(step)));
    return texts;
}

// The first difference between the reset and the fresh monitor, or "".
template <OutputValueType T>
std::string compare(const FormulaDefinition& f, const Route& r, const std::vector<Step<double>>& before,
                    const std::vector<Step<double>>& after) {
    MonitorEngine<T> reset = engine_for<T>(f, r);
    outputs_of(reset, before);
    reset.reset();
    MonitorEngine<T> fresh = engine_for<T>(f, r);
    const std::vector<std::string> got = outputs_of(reset, after);
    const std::vector<std::string> want = outputs_of(fresh, after);
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            return route_text(r) + ", step " + std::to_string(i) + " after the reset:\n  reset: " + got[i] +
                   "\n  fresh: " + want[i];
        }
    }
    return "";
}

std::string compare_every_route(const FormulaDefinition& f, const std::vector<Step<double>>& before,
                                const std::vector<Step<double>>& after) {
    for (const Route& r : kRoutes) {
        std::string fault;
        switch (r.semantics) {
            case Semantics::DelayedQualitative:
            case Semantics::EagerQualitative: fault = compare<bool>(f, r, before, after); break;
            case Semantics::DelayedQuantitative: fault = compare<double>(f, r, before, after); break;
            case Semantics::RobustnessInterval: fault = compare<RobustnessInterval>(f, r, before, after); break;
        }
        if (!fault.empty()) return fault;
    }
    return "";
}

// The settled marks of a Rosi node outlived a reset: the old stream's marks
// lay beyond the new one's times, and the outer Eventually took 5.75 s as
// settled at (-2.16, -2.16) where the new stream gives -1.41.
TEST(ResetAgainstFresh, RosiForgetsTheSettledMarksOfTheStreamBeforeTheReset) {
    auto f = parse_formula_text("F[0, 1](F[2, 2](y > 2))");
    ASSERT_TRUE(f.has_value());
    const auto y = [](double v, double t) {
        return Step<double>{intern_name("y"), v, seconds_to_duration(t), Duration::max()};
    };
    EXPECT_EQ(compare_every_route(*f, {y(-0.28, 15.25), y(1.42, 19.0)},
                                  {y(0.59, 2.5), y(-0.16, 8.5), y(-1.83, 8.75), y(0.0, 100.0)}),
              "");
}

TEST(ResetAgainstFresh, RandomFormulasAnswerAfterAResetAsAFreshMonitor) {
    const auto [iterations, first_seed] = random_run_length();
    for (std::uint64_t i = 0; i < iterations; ++i) {
        RandomCase c = random_case(first_seed + i);
        const auto stream = [&c] {
            const bool staggered = c.rng() % 2 == 0;
            std::vector<Step<double>> s = random_stream(c.rng, c.options.signals, c.options.unit, staggered, true);
            return c.rng() % 2 == 0 ? interleaved(c.rng, s) : s;
        };
        const std::vector<Step<double>> before = stream();
        const std::vector<Step<double>> after = stream();
        const std::string fault = compare_every_route(c.formula, before, after);
        ASSERT_EQ(fault, "") << "seed " << c.seed << "\n  formula: " << formula_text(c.formula)
                             << "\n  before the reset:" << stream_text(before)
                             << "\n  after the reset:" << stream_text(after) << "\n  " << fault;
    }
}

}  // namespace
}  // namespace wexla
