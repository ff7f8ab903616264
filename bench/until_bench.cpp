// The temporal nodes over comparison leaves, fed one synchronised step at a
// time as the engine does: G[0, 10](x > 0.5) and (x > 0.5) U[0, 10] (y > 0.5).
//
// Arguments: the samples per 10 s window (10 or 1000) and the signal shape
// (0: noise, 1: a slow sine, one period per 100 windows). Always reads x
// alone; Until reads x and y, each sampled at every instant (two steps per
// instant). Items are input steps.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/interned_name.hpp"
#include "core/time_interval.hpp"
#include "operators/atomic_predicate.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/unary_temporal_operator.hpp"
#include "operators/until/until_operator.hpp"

#include "input_signals.hpp"

namespace wexla {
namespace {

constexpr std::int64_t kInstants = 200'000;
constexpr TimeInterval kWindow{Duration::from_secs(0), Duration::from_secs(10)};

template <typename T>
std::unique_ptr<Operator<T>> above_half(const char* signal) {
    return std::make_unique<AtomicPredicate<T>>(predicate::GreaterThan{intern_name(signal), 0.5}, false);
}

template <typename T>
std::unique_ptr<Operator<T>> always_node() {
    return std::make_unique<UnaryTemporalOperator<T, EvaluationMode::Delayed, AlwaysPolicy>>(kWindow,
                                                                                             above_half<T>("x"));
}

template <typename T>
std::unique_ptr<Operator<T>> until_node() {
    auto node =
        std::make_unique<UntilOperator<T, EvaluationMode::Delayed>>(kWindow, above_half<T>("x"), above_half<T>("y"));
    node->get_signal_identifiers();
    return node;
}

template <typename T, bool kUntil>
void BM_Temporal(benchmark::State& state) {
    const std::vector<Step<double>> steps = input_steps(kInstants, state.range(0), state.range(1), kUntil);
    std::vector<Step<T>> out;
    std::size_t verdicts = 0;
    for (auto _ : state) {
        std::unique_ptr<Operator<T>> node = kUntil ? until_node<T>() : always_node<T>();
        verdicts += feed_steps(*node, steps, out);
        benchmark::DoNotOptimize(verdicts);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(steps.size()));
}

void Shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"per_window", "shape"});
    for (const std::int64_t shape : {0, 1}) {
        for (const std::int64_t per_window : {10, 1000}) b->Args({per_window, shape});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Temporal<bool, false>)->Name("UntilVsAlways/G[0,10]/bool")->Apply(Shapes);
BENCHMARK(BM_Temporal<bool, true>)->Name("UntilVsAlways/U[0,10]/bool")->Apply(Shapes);
BENCHMARK(BM_Temporal<double, false>)->Name("UntilVsAlways/G[0,10]/f64")->Apply(Shapes);
BENCHMARK(BM_Temporal<double, true>)->Name("UntilVsAlways/U[0,10]/f64")->Apply(Shapes);

}  // namespace
}  // namespace wexla
