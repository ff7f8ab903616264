// EagerQualitative against DelayedQualitative: operator trees made by the
// tree construction of the build for a few small formulas, fed one
// synchronised step at a time as the engine feeds the root.
//
// Arguments: the mode (0: Delayed, 1: Eager), the samples per 10 s (10 or
// 1000; the per-sample cost should not depend on it) and the signal shape
// (0: noise, 1: a slow sine, one period per 100 windows). Every formula signal
// is sampled at every instant, in the order x, y. Items are input steps.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/variables_context.hpp"
#include "monitor/build_operator.hpp"
#include "operators/operator.hpp"
#include "parser/formula_parser.hpp"

#include "input_signals.hpp"

namespace wexla {
namespace {

constexpr std::int64_t kInstants = 200'000;

void BM_Formula(benchmark::State& state, std::string_view text, bool with_y) {
    const Semantics semantics = state.range(0) == 0 ? Semantics::DelayedQualitative : Semantics::EagerQualitative;
    const std::vector<Step<double>> steps = input_steps(kInstants, state.range(1), state.range(2), with_y);
    const VariablesContext variables = new_variables_context();
    std::vector<Step<bool>> out;
    std::size_t verdicts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Operator<bool>> root =
            build_operator<bool>(*parse_formula_text(text), semantics, variables, false);
        (void)root->get_signal_identifiers();
        state.ResumeTiming();
        verdicts += feed_steps(*root, steps, out);
        benchmark::DoNotOptimize(verdicts);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(steps.size()));
    const auto total_steps = state.iterations() * static_cast<std::int64_t>(steps.size());
    state.counters["verdicts/step"] = static_cast<double>(verdicts) / static_cast<double>(total_steps);
}

void Shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"eager", "per_window", "shape"});
    for (const std::int64_t shape : {0, 1}) {
        for (const std::int64_t per_window : {10, 1000}) {
            for (const std::int64_t eager : {0, 1}) b->Args({eager, per_window, shape});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Formula, always, "G[0, 10](x > 0.5)", false)->Name("Eager/G[0,10](x>0.5)")->Apply(Shapes);
BENCHMARK_CAPTURE(BM_Formula, and, "x > 0.5 && y > 0.5", true)->Name("Eager/(x>0.5)&&(y>0.5)")->Apply(Shapes);
BENCHMARK_CAPTURE(BM_Formula, until, "x > 0.5 U[0, 10] y > 0.5", true)
    ->Name("Eager/(x>0.5)U[0,10](y>0.5)")
    ->Apply(Shapes);
BENCHMARK_CAPTURE(BM_Formula, and_temporal, "G[0, 10](x > 0.5) && F[0, 10](y > 0.5)", true)
    ->Name("Eager/G[0,10](x>0.5)&&F[0,10](y>0.5)")
    ->Apply(Shapes);

}  // namespace
}  // namespace wexla
