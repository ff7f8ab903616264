// The whole core on one formula: a monitor made by `build` from the text
// G[0, 10](x > 0.5), fed 1,000,000 samples of x one process_step each, as the
// binding layer feeds it, each call returning its own MonitorOutput.
// DelayedQualitative (bool) and DelayedQuantitative (f64), on a slow sine,
// uniform noise and a ramp, with 10 or 1000 samples per window.
//
// Each configuration first runs its floor: a hand-written sliding minimum
// over the same samples (a monotone deque of (time, value) pairs, the same
// truth or robustness per sample and one verdict per window end), the least
// work any monitor of this formula does. The engine's row then carries
// `x_floor`, its rate over the floor's rate of that run.
//
// The stream starts at 1 s, so the start-time filter runs on every output.
// Counters: verdicts per sample, and the root's memory_estimate after 10,000,
// 100,000 and all samples: memory is flat in stream length (the estimate
// counts capacities, which reach the largest wedge or window the input has
// needed so far and then stay).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/fatal_error.hpp"
#include "core/interned_name.hpp"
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
constexpr std::uint64_t kFirstNanos = 1'000'000'000;
constexpr double kThreshold = 0.5;

std::vector<Step<double>> input_steps(Input input, std::uint64_t window_samples) {
    const std::vector<double> values = input_values(input, kSamples);
    const InternedName x = intern_name("x");
    const std::uint64_t period_nanos = kWindowNanos / window_samples;
    std::vector<Step<double>> steps;
    steps.reserve(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        steps.push_back({x, values[i], Duration::from_nanos(kFirstNanos + period_nanos * i), Duration::max()});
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

// The floor's rate per configuration, for the engine row that follows it.
std::map<std::tuple<std::string, Input, std::uint64_t>, double>& floor_rates() {
    static std::map<std::tuple<std::string, Input, std::uint64_t>, double> rates;
    return rates;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The leaf's value of one sample: its truth, or its robustness.
template <OutputValueType T>
T leaf_value(double x) {
    if constexpr (std::is_same_v<T, bool>) {
        return x > kThreshold;
    } else {
        return x - kThreshold;
    }
}

void accumulate(bool& sum, bool v) { sum = sum != v; }
void accumulate(double& sum, double v) { sum += v; }

// G[0, W] over a sampled stream by hand: the deque keeps the samples no later
// one undercuts (values ascending from the front), so its front is the
// minimum of the window; the verdict for t is given once a sample at t + W or
// later arrives, stamped t.
template <OutputValueType T>
void run_floor(benchmark::State& state, const char* type, Input input, std::uint64_t window_samples) {
    const std::vector<Step<double>> steps = input_steps(input, window_samples);
    std::size_t capacity = 1;
    while (capacity < window_samples + 2) capacity *= 2;
    std::vector<std::pair<std::uint64_t, T>> deque(capacity);
    const std::size_t mask = capacity - 1;
    std::size_t verdicts = 0;
    T checksum{};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t head = 0;
        std::size_t size = 0;
        std::size_t next_verdict = 0;  // the index of the sample whose verdict is due next
        for (std::size_t i = 0; i < kSamples; ++i) {
            const std::uint64_t t = steps[i].timestamp.secs * 1'000'000'000 + steps[i].timestamp.nanos;
            const T v = leaf_value<T>(steps[i].value);
            while (size > 0 && !(deque[(head + size - 1) & mask].second < v)) --size;
            deque[(head + size) & mask] = {t, v};
            ++size;
            // Every window [t_k, t_k + W] that ends at or before t is complete.
            while (next_verdict <= i) {
                const std::uint64_t tk = steps[next_verdict].timestamp.secs * 1'000'000'000 +
                                         steps[next_verdict].timestamp.nanos;
                if (tk + kWindowNanos > t) break;
                while (deque[head].first < tk) {
                    head = (head + 1) & mask;
                    --size;
                }
                accumulate(checksum, deque[head].second);
                ++verdicts;
                ++next_verdict;
            }
        }
        seconds += seconds_since(start);
        benchmark::DoNotOptimize(checksum);
    }
    const double fed = static_cast<double>(state.iterations() * kSamples);
    floor_rates()[{type, input, window_samples}] = fed / seconds;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
    state.counters["verdicts/sample"] = static_cast<double>(verdicts) / fed;
}

template <OutputValueType T>
void run_engine(benchmark::State& state, Semantics semantics, const char* type, Input input,
                std::uint64_t window_samples) {
    const std::vector<Step<double>> steps = input_steps(input, window_samples);
    std::size_t verdicts = 0;
    std::size_t early_memory = 0;
    std::size_t middle_memory = 0;
    std::size_t final_memory = 0;
    double seconds = 0;
    for (auto _ : state) {
        // A new monitor per run, so the early estimate is that of a young
        // stream (a reset would keep the grown storage).
        MonitorEngine<T> engine = make_monitor<T>(semantics);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kSamples; ++i) {
            if (i == kEarlySamples) early_memory = engine.root().memory_estimate();
            if (i == kMiddleSamples) middle_memory = engine.root().memory_estimate();
            const MonitorOutput<T> output = engine.process_step(steps[i]);
            verdicts += output.output_records().size();
        }
        seconds += seconds_since(start);
        final_memory = engine.root().memory_estimate();
        benchmark::DoNotOptimize(verdicts);
    }
    const double fed = static_cast<double>(state.iterations() * kSamples);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
    state.counters["verdicts/sample"] = static_cast<double>(verdicts) / fed;
    state.counters["memory_10k"] = static_cast<double>(early_memory);
    state.counters["memory_100k"] = static_cast<double>(middle_memory);
    state.counters["memory_1M"] = static_cast<double>(final_memory);
    const auto floor = floor_rates().find({type, input, window_samples});
    if (floor != floor_rates().end()) state.counters["x_floor"] = fed / seconds / floor->second;
}

template <OutputValueType T>
void register_semantics(Semantics semantics, const char* type) {
    for (const auto& [input, input_name] : kInputs) {
        for (std::uint64_t samples : {10u, 1000u}) {
            const std::string suffix = std::string(type) + "/" + input_name + "/window_samples:" + std::to_string(samples);
            benchmark::RegisterBenchmark(("Floor/sliding_minimum/" + suffix).c_str(), [=](benchmark::State& state) {
                run_floor<T>(state, type, input, samples);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("Engine/G[0,10](x>0.5)/process_step/" + suffix).c_str(),
                                         [=](benchmark::State& state) {
                                             run_engine<T>(state, semantics, type, input, samples);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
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
