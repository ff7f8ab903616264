// EagerQualitative against DelayedQualitative: two monitors built by the
// build from one random formula and fed the same random stream. The Eager
// semantics promises the Delayed verdicts, some of them sooner, and nothing
// else:
// - every Eager output is final, so each one equals the Delayed verdict for
//   its time wherever the Delayed monitor gives one (either may give a time
//   more than once, always with the same value);
// - a time both give is given by the Eager monitor first no later (in input
//   steps) than by the Delayed one;
// - where the Eager monitor leaves a Delayed time out, the Eager outputs
//   already hold its verdict: an And or Or drops an early time once its early
//   verdicts cover it, so the last Eager output before the time has the
//   value (zero-order hold, the reading every consumer of the outputs makes);
// - the Eager monitor gives no time that the Delayed one does not (a stream
//   ends with two distant points of every signal, so that the Delayed
//   monitor gets through the times of the random part).
// Unlike the naive comparison, both sides are the incremental operators, so
// any stream will do: ZeroOrderHold and Linear interpolation, same-time and
// staggered streams, NaN samples.
//
// One difference the operators prescribe themselves: an Eventually or Always
// whose interval starts after it ends gives the value its child holds at
// t + start if the child has reported that far when t is due, else the
// neutral value, and an Eager child reports further ahead. Formulas with
// such a node run on both sides, but their verdicts are not compared.
//
// WEXLA_DIFFERENTIAL_ITERATIONS sets the number of random cases (default
// 400), WEXLA_DIFFERENTIAL_SEED the first seed; case i uses seed + i, which a
// mismatch prints along with the formula and the stream.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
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

// Two more points of every signal, each further from the last one than any
// random formula looks ahead (at most three nested intervals of four units),
// so that the Delayed monitor gives its verdicts for every time of the
// random part and every Eager output there has a Delayed one to meet.
void append_flush(std::vector<Step<double>>& stream, const std::vector<std::string>& signals, Duration unit,
                  std::mt19937_64& rng) {
    Duration t = stream.back().timestamp;
    for (int point = 0; point < 2; ++point) {
        for (int i = 0; i < 20; ++i) t = t + unit;
        for (const std::string& s : signals) stream.push_back({intern_name(s), random_value(rng, false), t});
    }
}

struct Verdict {
    bool value;
    std::size_t step;  // the index of the input step whose processing gave it
};

// Every output of a monitor, in the order given.
struct Run {
    std::multimap<Duration, Verdict> outputs;
    std::string refusal;
};

Run run(const FormulaDefinition& f, Semantics semantics, SignalInterpolation interpolation,
        const std::vector<Step<double>>& stream) {
    Run result;
    MonitorBuilder builder = set_signal_interpolation(set_formula(MonitorBuilder{}, clone_formula(f)), interpolation);
    builder = initialize_signals_to_zero(set_semantics(std::move(builder), semantics));
    auto engine = build<bool>(std::move(builder));
    if (!engine) {
        result.refusal = engine.error();
        return result;
    }
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const MonitorOutput<bool> output = engine->process_step(stream[i]);
        for (const SyncStepResult<bool>& e : output.evaluations()) {
            for (const Step<bool>& o : e.outputs) result.outputs.insert({o.timestamp, {o.value, i}});
        }
    }
    return result;
}

std::string outputs_text(const std::multimap<Duration, Verdict>& outputs) {
    std::string out;
    for (const auto& [t, v] : outputs) {
        out += ' ' + debug_duration(t) + '=' + (v.value ? "true" : "false") + '#' + std::to_string(v.step);
    }
    return out;
}

struct Tally {
    std::size_t compared = 0;  // Eager outputs at a time the Delayed monitor gave
    std::size_t sooner = 0;    // of those, given at an earlier step
    std::size_t held = 0;      // Delayed times the Eager monitor covers by an earlier output
    std::size_t beyond = 0;    // Eager times later than every Delayed one
};

void compare(std::uint64_t seed, const FormulaDefinition& f, SignalInterpolation interpolation,
             const std::vector<Step<double>>& stream, Tally& tally) {
    const Run delayed = run(f, Semantics::DelayedQualitative, interpolation, stream);
    const Run eager = run(f, Semantics::EagerQualitative, interpolation, stream);
    const std::string context = "seed " + std::to_string(seed) + ", " +
                                std::string(signal_interpolation_text(interpolation)) +
                                "\n  formula: " + formula_text(f) + "\n  stream:" + stream_text(stream) +
                                "\n  delayed:" + outputs_text(delayed.outputs) +
                                "\n  eager:" + outputs_text(eager.outputs);
    ASSERT_EQ(delayed.refusal, "") << context;
    ASSERT_EQ(eager.refusal, "") << context;
    if (has_reversed_unary_interval(f)) return;

    // Delayed verdicts are final: a time given again (a True leaf answers
    // every step) has its first value, which is the reference.
    std::map<Duration, Verdict> reference;
    for (const auto& [t, v] : delayed.outputs) {
        const auto [first, inserted] = reference.insert({t, v});
        ASSERT_EQ(first->second.value, v.value) << "Delayed changed " << debug_duration(t) << "\n" << context;
    }

    for (auto it = eager.outputs.begin(); it != eager.outputs.end(); it = eager.outputs.upper_bound(it->first)) {
        const Duration t = it->first;
        const auto found = reference.find(t);
        if (found == reference.end()) {
            // Up to the last Delayed time the Delayed monitor has given
            // every time there is; beyond it the stream ended too soon.
            ASSERT_TRUE(reference.empty() || t > reference.rbegin()->first)
                << "a time the Delayed monitor never gives: " << debug_duration(t) << "\n" << context;
            ++tally.beyond;
            continue;
        }
        ++tally.compared;
        // Equal keys keep their insertion order: the first is the earliest.
        ASSERT_LE(it->second.step, found->second.step) << "Eager later at " << debug_duration(t) << "\n" << context;
        if (it->second.step < found->second.step) ++tally.sooner;
        for (auto same = it; same != eager.outputs.end() && same->first == t; ++same) {
            ASSERT_EQ(same->second.value, found->second.value) << "at " << debug_duration(t) << "\n" << context;
        }
    }

    for (const auto& [t, v] : reference) {
        if (eager.outputs.contains(t)) continue;
        // The last Eager output before t, among those given by the end.
        const auto after = eager.outputs.upper_bound(t);
        ASSERT_NE(after, eager.outputs.begin()) << "Eager has nothing up to " << debug_duration(t) << "\n" << context;
        ASSERT_EQ(std::prev(after)->second.value, v.value)
            << "the Eager outputs hold another value at " << debug_duration(t) << "\n"
            << context;
        ++tally.held;
    }
}

TEST(EagerAgainstDelayed, RandomFormulasGiveTheDelayedVerdictsNoLater) {
    const auto [iterations, first_seed] = random_run_length();
    Tally tally;
    for (std::uint64_t i = 0; i < iterations; ++i) {
        RandomCase c = random_case(first_seed + i);
        for (bool staggered : {false, true}) {
            for (SignalInterpolation interpolation :
                 {SignalInterpolation::ZeroOrderHold, SignalInterpolation::Linear}) {
                std::vector<Step<double>> stream =
                    random_stream(c.rng, c.options.signals, c.options.unit, staggered, true);
                append_flush(stream, c.options.signals, c.options.unit, c.rng);
                compare(c.seed, c.formula, interpolation, stream, tally);
                if (HasFatalFailure()) return;
            }
        }
    }
    // Guards against a generator that stops producing cases where Eager is
    // ahead.
    EXPECT_GT(tally.compared, iterations * 4);
    EXPECT_GT(tally.sooner, iterations / 4);
    std::printf("compared %zu, sooner %zu, held %zu, beyond %zu\n", tally.compared, tally.sooner, tally.held,
                tally.beyond);
    RecordProperty("compared", static_cast<int>(tally.compared));
    RecordProperty("sooner", static_cast<int>(tally.sooner));
}

}  // namespace
}  // namespace wexla
