// The whole core on one formula: a monitor made by `build` from the text
// G[0, 10](x > 0.5), fed 1,000,000 samples of x one call each, as the binding
// layer feeds it. DelayedQualitative (bool) and DelayedQuantitative (f64), on
// a slow sine, uniform noise and a ramp, with 10 or 1000 samples per window.
//
// Two entries: process_step_reusing into one buffer cleared between calls
// (steady intake allocates nothing), and process_step, which returns a fresh
// MonitorOutput per call (one entry and its outputs list allocated per
// sample).
//
// The stream starts at 1 s, so the start-time filter runs on every output.
// Counters: verdicts per sample, and the root's memory_estimate after 10,000,
// 100,000 and all samples: memory is flat in stream length (the estimate
// counts capacities, which reach the largest wedge or window the input has
// needed so far and then stay).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal_error.hpp"
#include "core/interned_name.hpp"
#include "monitor/evaluation_buffer.hpp"
#include "monitor/monitor_builder.hpp"
#include "monitor/monitor_engine.hpp"
#include "parser/formula_parser.hpp"

#include "input_signals.hpp"

namespace wexla {
namespace {

constexpr std::size_t kSamples = 1'000'000;
constexpr std::size_t kEarlySamples = 10'000;
constexpr std::size_t kMiddleSamples = 100'000;
constexpr std::uint64_t kWindowNanos = 10'000'000'000;
constexpr Duration kFirstTime = Duration::from_secs(1);

enum class Entry { Reusing, Fresh };

std::vector<Step<double>> input_steps(Input input, std::uint64_t window_samples) {
    const std::vector<double> values = input_values(input, kSamples);
    const InternedName x = intern_name("x");
    const std::uint64_t period_nanos = kWindowNanos / window_samples;
    std::vector<Step<double>> steps;
    steps.reserve(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        const Duration t = kFirstTime + Duration::from_nanos(period_nanos * i);
        steps.push_back({x, values[i], t, Duration::max()});
    }
    return steps;
}

template <OutputValueType T>
MonitorEngine<T> make_monitor(Semantics semantics) {
    auto formula = parse_formula_text("G[0, 10](x > 0.5)");
    if (!formula) fatal("benchmark formula does not parse");
    MonitorBuilder builder = set_semantics(set_formula(MonitorBuilder{}, std::move(*formula)), semantics);
    auto engine = build<T>(std::move(builder));
    if (!engine) fatal(engine.error());
    return std::move(*engine);
}

template <OutputValueType T>
void run_engine(benchmark::State& state, Semantics semantics, Entry entry, Input input, std::uint64_t window_samples) {
    const std::vector<Step<double>> steps = input_steps(input, window_samples);
    EvaluationBuffer<T> buffer;
    std::size_t verdicts = 0;
    std::size_t early_memory = 0;
    std::size_t middle_memory = 0;
    std::size_t final_memory = 0;
    for (auto _ : state) {
        // A new monitor per run, so the early estimate is that of a young
        // stream (a reset would keep the grown storage).
        MonitorEngine<T> engine = make_monitor<T>(semantics);
        for (std::size_t i = 0; i < kSamples; ++i) {
            if (i == kEarlySamples) early_memory = engine.root().memory_estimate();
            if (i == kMiddleSamples) middle_memory = engine.root().memory_estimate();
            if (entry == Entry::Reusing) {
                buffer.clear();
                engine.process_step_reusing(steps[i], buffer);
                for (const SyncStepResult<T>& e : buffer) verdicts += e.outputs.size();
            } else {
                const MonitorOutput<T> output = engine.process_step(steps[i]);
                for (const SyncStepResult<T>& e : output.evaluations) verdicts += e.outputs.size();
            }
        }
        final_memory = engine.root().memory_estimate();
        benchmark::DoNotOptimize(verdicts);
    }
    const double fed = static_cast<double>(state.iterations() * kSamples);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
    state.counters["verdicts/sample"] = static_cast<double>(verdicts) / fed;
    state.counters["memory_10k"] = static_cast<double>(early_memory);
    state.counters["memory_100k"] = static_cast<double>(middle_memory);
    state.counters["memory_1M"] = static_cast<double>(final_memory);
}

template <OutputValueType T>
void register_semantics(Semantics semantics, const char* type) {
    const std::pair<Entry, const char*> entries[] = {{Entry::Reusing, "reusing"}, {Entry::Fresh, "process_step"}};
    for (const auto& [entry, entry_name] : entries) {
        for (const auto& [input, input_name] : kInputs) {
            for (std::uint64_t samples : {10u, 1000u}) {
                const std::string name = std::string("Engine/G[0,10](x>0.5)/") + type + "/" + entry_name + "/" +
                                         input_name + "/window_samples:" + std::to_string(samples);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    run_engine<T>(state, semantics, entry, input, samples);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
}

const bool kRegistered = [] {
    register_semantics<bool>(Semantics::DelayedQualitative, "bool");
    register_semantics<double>(Semantics::DelayedQuantitative, "f64");
    return true;
}();

}  // namespace
}  // namespace wexla
