// Until against Always in one run, side by side: (x > 0.5) U[a, b] (y > 0.5)
// and G[a, b](x > 0.5), the same child over the same x, fed the same grid
// stream of x and y (both sampled at every instant, two steps per instant)
// one synchronised step at a time, as the engine feeds the root. Each
// benchmark times both nodes on every iteration and reports their rates in
// millions of input steps per second and the ratio until/always; the work
// per step must not grow with the window, so the ratio should hold across
// the windows.
//
// Arguments: the samples per 10 s window (10, 100, 1000, 10,000; Rosi 10
// and 100) and the shape of x and y (GridShape: noise, slow sine, ramp, and
// phi always true with psi always false). Rows with 10 samples per window
// also time the candidate walk alone (the reference route) and report
// sweep/walk: where the walk stops early, the sweep must not be slower.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/interned_name.hpp"
#include "core/robustness_interval.hpp"
#include "core/time_interval.hpp"
#include "operators/atomic_predicate.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/until/until_operator.hpp"

#include "input_signals.hpp"

namespace wexla {
namespace {

template <typename T>
std::unique_ptr<Operator<T>> above_half(const char* signal) {
    return std::make_unique<AtomicPredicate<T>>(predicate::GreaterThan{intern_name(signal), 0.5}, false);
}

template <typename T, EvaluationMode M>
std::unique_ptr<Operator<T>> always_node(TimeInterval window) {
    return std::make_unique<UnaryTemporalOperator<T, M, AlwaysPolicy>>(window, above_half<T>("x"));
}

template <typename T, EvaluationMode M, typename Route>
std::unique_ptr<Operator<T>> until_node(TimeInterval window) {
    auto node = std::make_unique<UntilOperator<T, M, Route>>(window, above_half<T>("x"), above_half<T>("y"));
    node->get_signal_identifiers();
    return node;
}

// Seconds to feed every step to a fresh node.
template <typename T>
double timed_feed(std::unique_ptr<Operator<T>> node, const std::vector<Step<double>>& steps,
                  std::vector<Step<T>>& out, std::size_t& outputs) {
    const auto begin = std::chrono::steady_clock::now();
    outputs += feed_steps(*node, steps, out);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
    return spent.count();
}

template <typename T, EvaluationMode M>
void BM_UntilVsAlways(benchmark::State& state, TimeInterval window, std::int64_t instants) {
    const std::int64_t per_window = state.range(0);
    const std::vector<Step<double>> steps = input_steps(instants, per_window, state.range(1), true);
    const bool with_walk = per_window <= 10;
    std::vector<Step<T>> out;
    std::size_t outputs = 0;
    double always = 0, until = 0, walk = 0;
    for (auto _ : state) {
        always += timed_feed(always_node<T, M>(window), steps, out, outputs);
        until += timed_feed(until_node<T, M, UntilSweepRoute<M>>(window), steps, out, outputs);
        if (with_walk) walk += timed_feed(until_node<T, M, ReferenceRoute>(window), steps, out, outputs);
    }
    benchmark::DoNotOptimize(outputs);
    const double fed = static_cast<double>(state.iterations()) * static_cast<double>(steps.size()) / 1e6;
    state.counters["always_M/s"] = fed / always;
    state.counters["until_M/s"] = fed / until;
    state.counters["until/always"] = always / until;
    if (with_walk) state.counters["sweep/walk"] = walk / until;
}

template <typename T, EvaluationMode M>
void register_rows(const char* mode, const char* type, double start, std::int64_t instants,
                   std::initializer_list<std::int64_t> windows) {
    static constexpr const char* kShapes[] = {"noise", "sine", "ramp", "phi_true_psi_false"};
    const TimeInterval window{seconds_to_duration(start), Duration::from_secs(10)};
    for (const std::int64_t shape : {kNoise, kSine, kRamp, kPhiTruePsiFalse}) {
        for (const std::int64_t per_window : windows) {
            const std::string name = std::string("UntilVsAlways/") + mode + "/" + type + "/[" +
                                     (start == 0 ? "0" : "5") + ",10]/" + kShapes[shape] +
                                     "/per_window:" + std::to_string(per_window);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& state) {
                                             BM_UntilVsAlways<T, M>(state, window, instants);
                                         })
                ->Args({per_window, shape})
                ->Unit(benchmark::kMillisecond);
        }
    }
}

const bool kRegistered = [] {
    constexpr auto kDelayed = EvaluationMode::Delayed;
    constexpr auto kEager = EvaluationMode::Eager;
    constexpr std::int64_t kInstants = 200'000;
    for (const double start : {0.0, 5.0}) {
        register_rows<bool, kDelayed>("Delayed", "bool", start, kInstants, {10, 100, 1000, 10000});
        register_rows<double, kDelayed>("Delayed", "f64", start, kInstants, {10, 100, 1000, 10000});
        register_rows<bool, kEager>("Eager", "bool", start, kInstants, {10, 100, 1000, 10000});
    }
    // Rosi returns every pending time on every update, so its work per step
    // grows with the window in both nodes: fewer instants, smaller windows.
    register_rows<RobustnessInterval, EvaluationMode::Rosi>("Rosi", "interval", 0.0, 20'000, {10, 100});
    return true;
}();

}  // namespace
}  // namespace wexla
