// The interval semantics (Rosi) over comparison leaves, trees made by the
// monitor's own construction and fed one synchronised step at a time as the
// engine feeds the root: G[0, 10](x > 0.5), (x > 0.5) ∧ (y > 0.5) and
// (x > 0.5) U[0, 10] (y > 0.5).
//
// Every update returns each time whose window is not final yet again, so the
// outputs per step grow with the samples per window; the counter
// "outputs/step" shows it. Arguments: the samples per 10 s window (10 or 100)
// and the signal shape (0: noise, 1: a slow sine, one period per 100
// windows). The binary formulas sample x and y at every instant (two steps
// per instant). Items are input steps.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/variables_context.hpp"
#include "monitor/build_operator.hpp"
#include "operators/robustness_interval.hpp"
#include "parser/formula_parser.hpp"

namespace wexla {
namespace {

constexpr std::int64_t kInstants = 100'000;
using I = RobustnessInterval;

double signal_value(std::int64_t i, std::int64_t shape, std::int64_t per_window, std::uint64_t salt) {
    if (shape == 0) {
        const std::uint64_t h = (static_cast<std::uint64_t>(i) + salt) * 0x9E3779B97F4A7C15u;
        return static_cast<double>(h >> 11) * 0x1.0p-53;
    }
    const double phase = static_cast<double>(i) / static_cast<double>(per_window * 100) * 6.283185307179586;
    return 0.5 + 0.5 * std::sin(phase + static_cast<double>(salt));
}

std::vector<Step<double>> input_steps(std::int64_t per_window, std::int64_t shape, bool with_y) {
    const std::uint64_t period_nanos = 10'000'000'000u / static_cast<std::uint64_t>(per_window);
    const InternedName x = intern_name("x");
    const InternedName y = intern_name("y");
    std::vector<Step<double>> steps;
    for (std::int64_t i = 0; i < kInstants; ++i) {
        const Duration t = Duration::from_nanos(period_nanos * static_cast<std::uint64_t>(i));
        steps.push_back({x, signal_value(i, shape, per_window, 0), t});
        if (with_y) steps.push_back({y, signal_value(i, shape, per_window, 7), t});
    }
    return steps;
}

std::unique_ptr<Operator<I>> rosi_tree(const char* text) {
    auto formula = parse_formula_text(text);
    auto root = build_operator<I>(std::move(*formula), Semantics::RobustnessInterval, new_variables_context(), false);
    root->get_signal_identifiers();  // fills the routing sets, as the build does
    return root;
}

void BM_Rosi(benchmark::State& state, const char* formula, bool with_y) {
    const std::vector<Step<double>> steps = input_steps(state.range(0), state.range(1), with_y);
    std::vector<Step<I>> out;
    std::size_t outputs = 0;
    for (auto _ : state) {
        std::unique_ptr<Operator<I>> root = rosi_tree(formula);
        for (const Step<double>& step : steps) {
            out.clear();
            root->update(step, out);
            outputs += out.size();
        }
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

}  // namespace
}  // namespace wexla
