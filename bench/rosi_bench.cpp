// The interval semantics (Rosi) over comparison leaves, trees made by the
// monitor's own construction and fed one synchronised step at a time as the
// engine feeds the root: G[0, 10](x > 0.5), (x > 0.5) ∧ (y > 0.5),
// (x > 0.5) U[0, 10] (y > 0.5), and G[0, 1](F[0, 10](x > 0.5)), where the
// outer window waits for the inner one to stop revising its outputs.
//
// Every update returns each time whose window is not final yet again, so the
// outputs per step grow with the samples per window; the counter
// "outputs/step" shows it. Arguments: the samples per 10 s window (10 or 100)
// and the signal shape (0: noise, 1: a slow sine, one period per 100
// windows). The binary formulas sample x and y at every instant (two steps
// per instant). Items are input steps.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/robustness_interval.hpp"
#include "core/variables_context.hpp"
#include "monitor/build_operator.hpp"
#include "parser/formula_parser.hpp"

#include "input_signals.hpp"

namespace wexla {
namespace {

constexpr std::int64_t kInstants = 100'000;
using I = RobustnessInterval;

std::unique_ptr<Operator<I>> rosi_tree(const char* text) {
    auto formula = parse_formula_text(text);
    auto root = build_operator<I>(std::move(*formula), Semantics::RobustnessInterval, new_variables_context(), false);
    root->get_signal_identifiers();  // fills the routing sets, as the build does
    return root;
}

void BM_Rosi(benchmark::State& state, const char* formula, bool with_y) {
    const std::vector<Step<double>> steps = input_steps(kInstants, state.range(0), state.range(1), with_y);
    std::vector<Step<I>> out;
    std::size_t outputs = 0;
    for (auto _ : state) {
        std::unique_ptr<Operator<I>> root = rosi_tree(formula);
        outputs += feed_steps(*root, steps, out);
        benchmark::DoNotOptimize(outputs);
    }
    const auto items = state.iterations() * static_cast<std::int64_t>(steps.size());
    state.SetItemsProcessed(items);
    state.counters["outputs/step"] = static_cast<double>(outputs) / static_cast<double>(items);
}

void Shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"per_window", "shape"});
    for (const std::int64_t shape : {0, 1}) {
        for (const std::int64_t per_window : {10, 100}) b->Args({per_window, shape});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Rosi, always, "G[0, 10](x > 0.5)", false)->Name("Rosi/G[0,10](x>0.5)")->Apply(Shapes);
BENCHMARK_CAPTURE(BM_Rosi, conjunction, "x > 0.5 && y > 0.5", true)->Name("Rosi/(x>0.5)&(y>0.5)")->Apply(Shapes);
BENCHMARK_CAPTURE(BM_Rosi, until, "(x > 0.5) U[0, 10] (y > 0.5)", true)
    ->Name("Rosi/(x>0.5)U[0,10](y>0.5)")
    ->Apply(Shapes);
BENCHMARK_CAPTURE(BM_Rosi, nested, "G[0, 1](F[0, 10](x > 0.5))", false)
    ->Name("Rosi/G[0,1](F[0,10](x>0.5))")
    ->Apply(Shapes);

}  // namespace
}  // namespace wexla
