// Eventually and Always over a comparison: G[0, 10](x > 0.5) and
// F[0, 100](x > 0.5), fed 1,000,000 samples per run, one update per sample as
// the engine feeds the root. Each formula runs at two sample rates, so that
// its window holds 10 or 1000 samples: the per-sample cost must not depend on
// that.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/interned_name.hpp"
#include "operators/atomic_predicate.hpp"
#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/operator.hpp"

#include "input_signals.hpp"

namespace wexla {
namespace {

constexpr std::size_t kSamples = 1'000'000;
const InternedName kSignal = InternedName::from_static("x");

// Each series made once for all runs. Under Always over f64 the ramp leaves
// no sample dominating an earlier one: the cache holds the whole window.
const std::vector<double>& values_of(Input input) {
    static const std::vector<double> sine = input_values(Input::Sine, kSamples);
    static const std::vector<double> noise = input_values(Input::Noise, kSamples);
    static const std::vector<double> ramp = input_values(Input::Ramp, kSamples);
    return input == Input::Sine ? sine : input == Input::Noise ? noise : ramp;
}

// One run: the node (reset between runs, so its storage stays grown) takes
// every sample; the caller's output vector is cleared after each update.
template <OutputValueType T, EvaluationMode M, typename Kind>
void run_temporal(benchmark::State& state, std::uint64_t window_secs, Input input, std::uint64_t window_samples) {
    const std::vector<double>& values = values_of(input);
    const std::uint64_t period_ns = window_secs * 1'000'000'000 / window_samples;
    UnaryTemporalOperator<T, M, Kind> node({Duration::zero(), Duration::from_secs(window_secs)},
                                           std::make_unique<AtomicPredicate<T>>(predicate::GreaterThan{kSignal, 0.5}, false));
    std::vector<Step<T>> out;
    std::size_t verdicts = 0;
    for (auto _ : state) {
        node.reset();
        for (std::size_t i = 0; i < kSamples; ++i) {
            node.update({kSignal, values[i], Duration::from_nanos(i * period_ns), Duration::max()}, out);
            verdicts += out.size();
            out.clear();
        }
    }
    benchmark::DoNotOptimize(verdicts);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
    state.counters["verdicts/sample"] =
        static_cast<double>(verdicts) / static_cast<double>(state.iterations() * kSamples);
    state.counters["memory_estimate"] = static_cast<double>(node.memory_estimate());
}

template <OutputValueType T, EvaluationMode M, typename Kind>
void register_formula(const char* formula, std::uint64_t window_secs, const char* type, const char* mode) {
    for (const auto& [input, input_name] : kInputs) {
        for (std::uint64_t samples : {10u, 1000u}) {
            const std::string name = std::string(formula) + "/" + type + "/" + mode + "/" + input_name +
                                     "/window_samples:" + std::to_string(samples);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                run_temporal<T, M, Kind>(state, window_secs, input, samples);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

const bool kRegistered = [] {
    constexpr auto kDelayed = EvaluationMode::Delayed;
    constexpr auto kEager = EvaluationMode::Eager;
    register_formula<bool, kDelayed, AlwaysPolicy>("G[0,10](x>0.5)", 10, "bool", "Delayed");
    register_formula<double, kDelayed, AlwaysPolicy>("G[0,10](x>0.5)", 10, "f64", "Delayed");
    register_formula<bool, kEager, AlwaysPolicy>("G[0,10](x>0.5)", 10, "bool", "Eager");
    register_formula<bool, kDelayed, EventuallyPolicy>("F[0,100](x>0.5)", 100, "bool", "Delayed");
    register_formula<double, kDelayed, EventuallyPolicy>("F[0,100](x>0.5)", 100, "f64", "Delayed");
    register_formula<bool, kEager, EventuallyPolicy>("F[0,100](x>0.5)", 100, "bool", "Eager");
    return true;
}();

}  // namespace
}  // namespace wexla
