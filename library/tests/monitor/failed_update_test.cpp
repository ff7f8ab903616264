// An update that fails part-way loses its sample for the whole tree, or
// leaves the monitor refusing updates until a reset: never a tree that holds
// the sample in some nodes only.
//
// Random formulas (some comparisons reading variables) and streams go to a
// monitor whose updates now and then fail: a variable the sample's
// comparisons read is removed for that one update, the stream runs into the
// largest Duration, or the n-th allocation of the update fails. A reference
// monitor is fed every sample the tested one took, and nothing else; every
// output of the two must read the same to the bit. After a failure that
// leaves the tested monitor refusing updates, it must refuse the next one,
// and after its reset it must match a fresh reference.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "core/formula_definition.hpp"
#include "core/variables_context.hpp"
#include "monitor/debug_text.hpp"
#include "monitor/monitor_builder.hpp"
#include "monitor/random_case.hpp"
#include "monitor/random_stream.hpp"
#include "test_support.hpp"

// The allocation hook: while armed on a thread, the n-th allocation through
// the plain operator new fails. The whole test binary allocates through
// these (every form without an alignment, so that a sanitizer's own forms
// never meet these releases); only this file arms them.
namespace {
thread_local constinit long allocations_before_failure = 0;

void* allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }
}  // namespace

void* operator new(std::size_t size) {
    if (allocations_before_failure > 0 && --allocations_before_failure == 0) throw std::bad_alloc();
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
// Out of line: inlined after a new the compiler knows, free() would read to
// it as a mismatched release.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace wexla {
namespace {

const std::string kRefused =
    "Monitor cannot take samples until reset(): an earlier update failed part-way through and left its "
    "evaluation state incomplete";

// The formula with about half of its comparisons reading a variable that
// holds the comparison's threshold (named after the signal and the
// threshold's bits), so that with every variable set it reads the same.
struct WithVariables {
    FormulaDefinition formula;
    std::vector<std::pair<std::string, double>> variables;
};

FormulaDefinition with_variables(const FormulaDefinition& f, std::mt19937_64& rng,
                                 std::vector<std::pair<std::string, double>>& variables) {
    return std::visit(
        [&](const auto& n) -> FormulaDefinition {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, formula::GreaterThan> || std::is_same_v<N, formula::LessThan>) {
                if (rng() % 2 == 0) return FormulaDefinition(n);
                const std::string name = std::string(n.signal.view()) + "_" + std::to_string(rng() % 3);
                bool known = false;
                for (const auto& [v, value] : variables) known = known || (v == name && value == n.threshold);
                if (!known) {
                    for (const auto& [v, value] : variables) {
                        if (v == name) return FormulaDefinition(n);  // the name holds another threshold
                    }
                    variables.emplace_back(name, n.threshold);
                }
                if constexpr (std::is_same_v<N, formula::GreaterThan>) {
                    return formula::GreaterThanVar{n.signal, intern_name(name)};
                } else {
                    return formula::LessThanVar{n.signal, intern_name(name)};
                }
            } else if constexpr (requires { n.left; }) {
                FormulaBox left = make_formula(with_variables(*n.left, rng, variables));
                FormulaBox right = make_formula(with_variables(*n.right, rng, variables));
                if constexpr (requires { n.interval; }) {
                    return N{std::move(left), std::move(right), n.interval};
                } else {
                    return N{std::move(left), std::move(right)};
                }
            } else if constexpr (requires { n.child; }) {
                FormulaBox child = make_formula(with_variables(*n.child, rng, variables));
                if constexpr (requires { n.interval; }) {
                    return N{std::move(child), n.interval};
                } else {
                    return N{std::move(child)};
                }
            } else {
                return FormulaDefinition(n);
            }
        },
        f.node);
}

struct Setting {
    Semantics semantics;
    Algorithm algorithm;
    SignalInterpolation interpolation;
};

const char* setting_text(const Setting& s) {
    static std::string text;
    text = std::string(semantics_text(s.semantics)) + "/" + std::string(algorithm_text(s.algorithm)) + "/" +
           std::string(signal_interpolation_text(s.interpolation));
    return text.c_str();
}

template <OutputValueType T>
MonitorEngine<T> make_engine(const FormulaDefinition& f, const Setting& s,
                             const std::vector<std::pair<std::string, double>>& values, VariablesContext& context) {
    context = new_variables_context();
    for (const auto& [name, value] : values) context.set(name, value);
    MonitorBuilder builder = set_formula(MonitorBuilder{}, clone_formula(f));
    builder = set_semantics(std::move(builder), s.semantics);
    builder = set_algorithm(std::move(builder), s.algorithm);
    builder = set_signal_interpolation(std::move(builder), s.interpolation);
    builder = set_variables(std::move(builder), context);
    auto engine = build<T>(initialize_signals_to_zero(std::move(builder)));
    EXPECT_TRUE(engine.has_value()) << engine.error();
    return std::move(*engine);
}

enum class Failure { none, variable, allocation };

struct Counts {
    long failures = 0;  // updates that failed
    long refusals = 0;  // of them, those that left the monitor needing a reset
};

// One case: the stream through the tested monitor, with the failures drawn
// for it, and through the reference. Returns a description of the first
// difference, or nothing.
template <OutputValueType T>
std::optional<std::string> run_case(std::uint64_t seed, const Setting& setting, Counts& counts) {
    RandomCase c = random_case(seed);
    std::mt19937_64& rng = c.rng;
    std::vector<std::pair<std::string, double>> values;
    // The naive algorithm refuses variable comparisons.
    const FormulaDefinition f =
        setting.algorithm == Algorithm::Naive ? clone_formula(c.formula) : with_variables(c.formula, rng, values);
    std::vector<Step<double>> stream =
        rng() % 2 == 0 ? random_stream(rng, c.options.signals, c.options.unit, rng() % 2 == 0, true)
                       : random_sparse_stream(rng, c.options.signals, c.options.unit);
    if (rng() % 2 == 0) stream = interleaved(rng, stream);
    // A fifth of the streams run into the largest Duration: their times are
    // moved up so that the last ones come within a few seconds of it, where
    // the windows of later times no longer fit.
    if (rng() % 5 == 0) {
        Duration last = Duration::zero();
        for (const Step<double>& s : stream) last = later_of(last, s.timestamp);
        const Duration shift = saturating_sub(saturating_sub(Duration::max(), last),
                                              Duration::from_secs(2048 + rng() % 24));
        for (Step<double>& s : stream) s.timestamp = s.timestamp + shift;
    }

    VariablesContext tested_variables = new_variables_context();
    VariablesContext reference_variables = new_variables_context();
    MonitorEngine<T> tested = make_engine<T>(f, setting, values, tested_variables);
    MonitorEngine<T> reference = make_engine<T>(f, setting, values, reference_variables);
    std::string log;
    bool refuse_next = false;
    bool first_since_reset = true;  // a lost first sample still sets the start time
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const Step<double>& s = stream[i];
        log += " " + debug_text(s);
        if (refuse_next) {
            // The update after a failure that left the monitor incomplete is
            // refused; a reset brings back the monitor the build made.
            if (abort_text([&] { (void)tested.process_step(s); }) != kRefused) {
                return "seed " + std::to_string(seed) + ": not refused after a failure:" + log;
            }
            tested.reset();
            reference = make_engine<T>(f, setting, values, reference_variables);
            refuse_next = false;
            first_since_reset = true;
            continue;
        }
        Failure failure = Failure::none;
        // Only once the initial values are gone: a lost sample at time 0 still
        // withdraws its signal's initial value, and a lost first sample (of
        // the stream, or after a reset) still sets the start time, which the
        // reference cannot follow.
        const bool first = std::exchange(first_since_reset, false);
        if (!first && !s.timestamp.is_zero() && tested.synchronizer().pending_initial_values().empty()) {
            const std::uint64_t roll = rng() % 10;
            if (roll < 2 && !values.empty()) failure = Failure::variable;
            if (roll == 2) failure = Failure::allocation;
        }
        std::optional<std::pair<std::string, double>> removed;
        if (failure == Failure::variable) {
            removed = values[rng() % values.size()];
            tested_variables.remove(removed->first);
            log += "(without $" + removed->first + ")";
        }
        std::optional<MonitorOutput<T>> got;
        try {
            if (failure == Failure::allocation) {
                const long n = 1 + static_cast<long>(rng() % 12);
                log += "(allocation " + std::to_string(n) + " fails)";
                allocations_before_failure = n;
            }
            got = tested.process_step(s);
            allocations_before_failure = 0;
        } catch (const FatalError& e) {
            allocations_before_failure = 0;
            log += "(aborted: " + e.message() + ")";
        } catch (const std::bad_alloc&) {
            allocations_before_failure = 0;
            log += "(out of memory)";
        }
        if (removed) tested_variables.set(removed->first, removed->second);
        if (!got) {
            ++counts.failures;
            if (tested.needs_reset()) {
                ++counts.refusals;
                refuse_next = true;
            }
            continue;  // the sample is lost: the reference never sees it
        }
        std::string expected;
        try {
            expected = debug_text(reference.process_step(s));
        } catch (const FatalError& e) {
            return "seed " + std::to_string(seed) + ": the reference aborted (" + e.message() + ") where the tested "
                   "monitor did not:" + log;
        }
        if (debug_text(*got) != expected) {
            return "seed " + std::to_string(seed) + ": " + formula_text(f) + "\n stream:" + log + "\n got:      " +
                   debug_text(*got) + "\n expected: " + expected;
        }
    }
    return std::nullopt;
}

class FailedUpdates : public testing::TestWithParam<Setting> {};

TEST_P(FailedUpdates, LoseTheSampleForTheWholeTreeOrRefuseUntilReset) {
    const Setting setting = GetParam();
    const RandomRunLength length = random_run_length();
    Counts counts;
    testing::internal::CaptureStderr();  // samples the intake ignores
    for (std::uint64_t i = 0; i < length.iterations; ++i) {
        std::optional<std::string> fault;
        switch (setting.semantics) {
            case Semantics::RobustnessInterval:
                fault = run_case<RobustnessInterval>(length.first_seed + i, setting, counts);
                break;
            case Semantics::DelayedQuantitative:
                fault = run_case<double>(length.first_seed + i, setting, counts);
                break;
            case Semantics::DelayedQualitative:
            case Semantics::EagerQualitative: fault = run_case<bool>(length.first_seed + i, setting, counts); break;
        }
        if (fault) {
            (void)testing::internal::GetCapturedStderr();
            FAIL() << setting_text(setting) << " " << *fault;
        }
    }
    (void)testing::internal::GetCapturedStderr();
    // The failures must have happened, and both kinds of ending. (A naive
    // root undoes its own failures; only its entries can fail after it.)
    std::printf("%s: %ld failed updates, %ld of them refused until reset\n", setting_text(setting), counts.failures,
                counts.refusals);
    // (The naive algorithm reads no variables, and its history seldom grows.)
    if (setting.algorithm == Algorithm::Incremental) {
        EXPECT_GT(counts.failures, static_cast<long>(length.iterations) / 4) << setting_text(setting);
        EXPECT_GT(counts.refusals, 0) << setting_text(setting);
    } else {
        EXPECT_GT(counts.failures, 0) << setting_text(setting);
    }
    EXPECT_LT(counts.refusals, counts.failures) << setting_text(setting);
}

INSTANTIATE_TEST_SUITE_P(
    EverySetting, FailedUpdates,
    testing::Values(Setting{Semantics::DelayedQualitative, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
                    Setting{Semantics::DelayedQualitative, Algorithm::Incremental, SignalInterpolation::Linear},
                    Setting{Semantics::EagerQualitative, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
                    Setting{Semantics::EagerQualitative, Algorithm::Incremental, SignalInterpolation::Linear},
                    Setting{Semantics::DelayedQuantitative, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
                    Setting{Semantics::RobustnessInterval, Algorithm::Incremental, SignalInterpolation::ZeroOrderHold},
                    Setting{Semantics::DelayedQualitative, Algorithm::Naive, SignalInterpolation::ZeroOrderHold},
                    Setting{Semantics::DelayedQuantitative, Algorithm::Naive, SignalInterpolation::ZeroOrderHold}));

// The example of a half-taken sample: y < 2 took y = 0 at 5.15 s and
// !(y < $a) did not, so the And later gave a final verdict for 5.15 s that
// fits neither the trace with that sample nor the one without it.
TEST(FailedUpdate, AVariableMissingAtOneSampleLosesItForBothSidesOfAnAnd) {
    VariablesContext variables = new_variables_context();
    variables.set("a", 0.5);
    const InternedName y = intern_name("y");
    FormulaDefinition f = formula::And{make_formula(formula::LessThan{y, 2.0}),
                                       make_formula(formula::Not{make_formula(formula::LessThanVar{y, intern_name("a")})})};
    auto engine = build<double>(set_variables(set_formula(MonitorBuilder{}, std::move(f)), variables));
    ASSERT_TRUE(engine.has_value());
    const auto sample = [&](double value, double seconds) {
        return Step<double>{y, value, seconds_to_duration(seconds), Duration::max()};
    };
    (void)engine->process_step(sample(1.96, 5.1));
    variables.remove("a");
    EXPECT_EQ(abort_text([&] { (void)engine->process_step(sample(0.0, 5.15)); }), "Variable 'a' not found in context");
    variables.set("a", 0.5);
    const MonitorOutput<double> output = engine->process_step(sample(-1.0, 81.65));
    ASSERT_EQ(output.evaluations().size(), 1u);
    std::string verdicts;
    for (const Step<double>& o : output.evaluations()[0].outputs) verdicts += " " + debug_text(o);
    // Only the verdict of 81.65 s itself: 5.15 s never reached the tree.
    ASSERT_EQ(output.evaluations()[0].outputs.size(), 1u) << verdicts;
    EXPECT_EQ(output.evaluations()[0].outputs[0].timestamp, seconds_to_duration(81.65));
    EXPECT_FALSE(engine->needs_reset());
}

}  // namespace
}  // namespace wexla
