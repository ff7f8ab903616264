// The naive and the incremental algorithm side by side on random formulas and
// random sample streams: wherever both give a verdict for a time, the
// verdicts must be the same. The naive evaluator folds plainly over the
// samples it holds, so it is the reference for every incremental operator.
//
// The two agree only where the naive algorithm's sample-point reading and
// the operators' zero-order hold read the same values, so the inputs are
// built for that:
// - every signal's value that a verdict reads lies on one time grid: the
//   samples are at multiples of a unit, each grid point up to the last has at
//   least one sample (of some signal), and interval bounds are multiples of
//   the unit. A window then starts on a grid point, which carries a sample,
//   and the naive evaluator, which needs every formula signal sampled at each
//   step time it reads, gives a verdict only where no value is held from an
//   earlier sample;
// - samples arrive in time order (as a batch does after sorting), so the
//   naive history, kept in arrival order, is also in time order;
// - a stream starts at 0 with a sample of every signal (a staggered stream
//   thins out only the later grid points), so no value is held across a gap,
//   and the earliest evaluation time of every node is 0. A temporal node
//   evaluates only times from its child's first output on, even where its
//   window lies later; an Until then reads that operand as unknown (false,
//   or NaN, which leaves phi's running value standing) where the naive
//   evaluator reads the operand's value from the later samples.
//
// Three differences remain that the two algorithms prescribe themselves:
// - an Eventually or Always whose interval starts after it ends has no step
//   in its window for the naive evaluator, which gives the neutral value,
//   while the operator gives the value its child holds at t + start.
//   Formulas with such a node run on both sides, but their verdicts are not
//   compared. (An Until with such an interval gives no verdict under the
//   incremental algorithm, so it leaves nothing to compare.)
// - a robustness window whose values are all NaN: the naive fold starts from
//   the neutral value, which a NaN operand leaves standing (-inf or +inf),
//   while the operator folds the window's values alone and gives NaN. So the
//   streams of the quantitative runs hold no NaN; the qualitative ones do (a
//   NaN sample is simply false there).
// - the sign of a zero robustness is not compared: the Eventually/Always
//   wedge drops a sample that a later equal one dominates, and -0 and +0 are
//   equal there, so a window holding both can fold to either, while the
//   naive maximum of the two is +0 (the minimum -0).
//
// WEXLA_DIFFERENTIAL_ITERATIONS sets the number of random cases (default
// 400), WEXLA_DIFFERENTIAL_SEED the first seed; case i uses seed + i, which a
// mismatch prints along with the formula and the stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "core/number_text.hpp"
#include "monitor/monitor_builder.hpp"
#include "monitor/random_case.hpp"
#include "monitor/random_formula.hpp"
#include "monitor/random_stream.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

// Equal verdicts: NaN equals NaN, and the zeros equal each other.
bool same_verdict(bool a, bool b) { return a == b; }
bool same_verdict(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <OutputValueType T>
std::string value_text(T v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else {
        return debug_double(v);
    }
}

template <OutputValueType T>
struct Run {
    std::map<Duration, T> verdicts;
    std::string fault;  // a Delayed verdict that changed, or a refusal
};

// Runs the stream through a monitor made by the build; each time's verdict is
// the first one given, and a later different one for the same time is a
// fault (Delayed verdicts are final).
template <OutputValueType T>
Run<T> run(const FormulaDefinition& f, Semantics semantics, Algorithm algorithm,
           const std::vector<Step<double>>& stream) {
    Run<T> result;
    MonitorBuilder builder = set_formula(MonitorBuilder{}, clone_formula(f));
    builder = initialize_signals_to_zero(set_algorithm(set_semantics(std::move(builder), semantics), algorithm));
    auto engine = build<T>(std::move(builder));
    if (!engine) {
        result.fault = "refused: " + engine.error();
        return result;
    }
    for (const Step<double>& s : stream) {
        const MonitorOutput<T> output = engine->process_step(s);
        for (const SyncStepResult<T>& e : output.evaluations()) {
            for (const Step<T>& o : e.outputs) {
                auto [at, inserted] = result.verdicts.try_emplace(o.timestamp, o.value);
                if (!inserted && !same_verdict(at->second, o.value) && result.fault.empty()) {
                    result.fault = "the verdict for " + debug_duration(o.timestamp) + " changed from " +
                                   value_text(at->second) + " to " + value_text(o.value);
                }
            }
        }
    }
    return result;
}

template <OutputValueType T>
std::string verdicts_text(const std::map<Duration, T>& verdicts) {
    std::string out;
    for (const auto& [t, v] : verdicts) out += ' ' + debug_duration(t) + '=' + value_text(v);
    return out;
}

struct Tally {
    std::size_t compared = 0;  // times both algorithms gave a verdict for
    std::size_t naive_only = 0;
};

// One case: the verdicts of both algorithms on the times both gave.
template <OutputValueType T>
void compare(std::uint64_t seed, const FormulaDefinition& f, Semantics semantics,
             const std::vector<Step<double>>& stream, Tally& tally) {
    const Run<T> naive = run<T>(f, semantics, Algorithm::Naive, stream);
    const Run<T> incremental = run<T>(f, semantics, Algorithm::Incremental, stream);
    const std::string context = "seed " + std::to_string(seed) + ", " + std::string(semantics_text(semantics)) +
                                "\n  formula: " + formula_text(f) + "\n  stream:" + stream_text(stream) +
                                "\n  naive:" + verdicts_text(naive.verdicts) +
                                "\n  incremental:" + verdicts_text(incremental.verdicts);
    ASSERT_EQ(naive.fault, "") << "naive: " << context;
    ASSERT_EQ(incremental.fault, "") << "incremental: " << context;
    if (has_reversed_unary_interval(f)) return;
    for (const auto& [t, v] : naive.verdicts) {
        auto other = incremental.verdicts.find(t);
        if (other == incremental.verdicts.end()) {
            ++tally.naive_only;
            continue;
        }
        ++tally.compared;
        ASSERT_TRUE(same_verdict(v, other->second))
            << "at " << debug_duration(t) << ": naive " << value_text(v) << ", incremental "
            << value_text(other->second) << "\n"
            << context;
    }
}

TEST(NaiveAgainstIncremental, RandomFormulasGiveTheSameVerdictsWhereBothGiveOne) {
    const auto [iterations, first_seed] = random_run_length();
    Tally tally;
    for (std::uint64_t i = 0; i < iterations; ++i) {
        RandomCase c = random_case(first_seed + i);
        for (bool staggered : {false, true}) {
            compare<bool>(c.seed, c.formula, Semantics::DelayedQualitative,
                          random_stream(c.rng, c.options.signals, c.options.unit, staggered, true), tally);
            compare<double>(c.seed, c.formula, Semantics::DelayedQuantitative,
                            random_stream(c.rng, c.options.signals, c.options.unit, staggered, false), tally);
            if (HasFatalFailure()) return;
        }
    }
    // Guards against a generator that stops producing comparable cases.
    EXPECT_GT(tally.compared, iterations * 2);
    std::printf("compared %zu, naive only %zu\n", tally.compared, tally.naive_only);
    RecordProperty("compared", static_cast<int>(tally.compared));
    RecordProperty("naive_only", static_cast<int>(tally.naive_only));
}

}  // namespace
}  // namespace wexla
