/*
 * Tests for building monitor engines: which mixes of semantics, algorithm and interpolation build
 * and which are refused, and with which message; the order in which the checks fail; the defaults;
 * the nesting limit; aborts; initial values; variables; and routing sets. Each test chains the
 * set_* and initialize_* functions into a MonitorBuilder and builds it for the value type its
 * semantics gives. It then feeds samples one at a time and renders every output as text. So a
 * whole case compares as one string, either a refusal message or "built: " followed by the
 * outputs.
 */
#include "monitor/monitor_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/formula_definition.hpp"
#include "core/nesting_limit.hpp"
#include "core/number_text.hpp"
#include "operators/and_or/binary_operator.hpp"
#include "parser/formula_parser.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

// Short names for the enum values, so each row of the case tables below fits on one line.
constexpr auto kRosi = Semantics::RobustnessInterval;
constexpr auto kQuantitative = Semantics::DelayedQuantitative;
constexpr auto kQualitative = Semantics::DelayedQualitative;
constexpr auto kEager = Semantics::EagerQualitative;
constexpr auto kNaive = Algorithm::Naive;
constexpr auto kIncremental = Algorithm::Incremental;
constexpr auto kHold = SignalInterpolation::ZeroOrderHold;
constexpr auto kLinear = SignalInterpolation::Linear;

// Refusal texts, compared exactly with what build returns; the Rosi and quantitative texts differ
// only in the final period, so each has its own constant.
const std::string kLinearRosi =
    "Linear signal interpolation is not supported for RobustnessInterval. Use a qualitative semantics for linear "
    "interpolation or ZeroOrderHold otherwise";
const std::string kLinearQuantitative =
    "Linear signal interpolation is not supported for DelayedQuantitative. Use a qualitative semantics for linear "
    "interpolation or ZeroOrderHold otherwise.";
const std::string kLinearNaive = "Linear signal interpolation is not supported by the Naive algorithm.";
const std::string kNaiveRosiEager = "Naive algorithm does not support RoSI/Eager evaluation";
const std::string kInitialValuesMissing =
    "Every signal of a formula over more than one signal must be given an initial value: use initialize_signal, "
    "initialize_signals, or initialize_signals_to_zero.";
const std::string kTooDeep = "Formula nesting exceeds the maximum depth of 1000";

// Parses a formula written in a test; text that does not parse is recorded as a failure of the
// current test.
FormulaDefinition parsed(std::string_view text) {
    auto result = parse_formula_text(text);
    EXPECT_TRUE(result.has_value()) << text;
    return std::move(*result);
}

// One step of a stream: signal, value, and time in seconds converted to a Duration; the last field
// is always Duration::max(), as in the streams of the other tests.
Step<double> sample(std::string_view signal, double value, double seconds) {
    return {intern_name(signal), value, seconds_to_duration(seconds), Duration::max()};
}

// One text form per output value type, so the outputs of every semantics compare as strings:
// doubles print as "1.0" for 1, and intervals as "(lo, hi)".
std::string value_text(bool v) { return v ? "true" : "false"; }
std::string value_text(double v) { return debug_double(v); }
std::string value_text(RobustnessInterval v) { return "(" + debug_double(v.lo) + ", " + debug_double(v.hi) + ")"; }

// "0ns=true 500ms=false": every output of the samples, in order.
template <OutputValueType T>
std::string run(MonitorEngine<T>& engine, const std::vector<Step<double>>& samples) {
    // Outputs are joined by single spaces with none leading; an empty string means no step
    // produced any output, which the abort table below relies on.
    std::string out;
    for (const Step<double>& s : samples) {
        const MonitorOutput<T> output = engine.process_step(s);
        for (const SyncStepResult<T>& e : output.evaluations()) {
            for (const Step<T>& o : e.outputs) {
                if (!out.empty()) out += ' ';
                out += debug_duration(o.timestamp) + "=" + value_text(o.value);
            }
        }
    }
    return out;
}

// Builds for the value type of the semantics and runs the samples: the
// refusal text, or "built: " and the outputs.
std::string build_and_run(MonitorBuilder builder, const std::vector<Step<double>>& samples) {
    // A generic lambda over the engine's value type, so one body serves all three builds; the
    // "built: " prefix is what tells a run apart from a refusal.
    auto outcome = [&]<OutputValueType T>(std::expected<MonitorEngine<T>, std::string> engine) {
        return engine ? "built: " + run(*engine, samples) : engine.error();
    };
    // The semantics picks the value type: intervals for Rosi, doubles for DelayedQuantitative, and
    // bool for both qualitative semantics, which the default branch covers.
    switch (builder.semantics) {
        case kRosi: return outcome(build<RobustnessInterval>(std::move(builder)));
        case kQuantitative: return outcome(build<double>(std::move(builder)));
        default: return outcome(build<bool>(std::move(builder)));
    }
}

// Each setter takes the builder by value and returns it, so the builder is moved through the three
// choices.
MonitorBuilder configured(Semantics semantics, Algorithm algorithm, SignalInterpolation interpolation) {
    MonitorBuilder builder = set_semantics(MonitorBuilder{}, semantics);
    builder = set_algorithm(std::move(builder), algorithm);
    return set_signal_interpolation(std::move(builder), interpolation);
}

// One row of the table; outcome is the refusal message or "built: " and the outputs.
struct Combination {
    Semantics semantics;
    Algorithm algorithm;
    SignalInterpolation interpolation;
    std::string outcome;
};

// Every combination of the three choices over x > 0 and a short stream
// (x = 1 at 0 s, -1 at 1 s, 2 at 3 s): its refusal, or what it returns. Under
// linear interpolation the comparison also reports where the line through
// the samples crosses 0: at 0.5 s (falling) and 1 ns after 1 + 2/3 s
// (rising).
TEST(MonitorBuild, EveryCombinationIsBuiltOrRefusedWithItsMessage) {
    const std::string quantitative = "built: 0ns=1.0 1s=-1.0 3s=2.0";
    const std::string qualitative = "built: 0ns=true 1s=false 3s=true";
    // The linear crossings: from 1 at 0 s to -1 at 1 s the line crosses 0 at 0.5 s; from -1 at 1 s
    // to 2 at 3 s it rises 1.5 per second, so it crosses at 1 + 1/1.5 s, printed one nanosecond
    // later as 1.666666668s.
    const std::string linear = "built: 0ns=true 500ms=false 1s=false 1.666666668s=true 3s=true";
    // Read down the rows: Linear is refused for Rosi and DelayedQuantitative under either
    // algorithm, with the semantics' message even when Naive also refuses it. Naive refuses Rosi
    // and Eager under hold. Only the Incremental qualitative semantics accept Linear.
    const Combination cases[] = {
        {kRosi, kIncremental, kHold, "built: 0ns=(1.0, 1.0) 1s=(-1.0, -1.0) 3s=(2.0, 2.0)"},
        {kRosi, kIncremental, kLinear, kLinearRosi},
        {kRosi, kNaive, kHold, kNaiveRosiEager},
        {kRosi, kNaive, kLinear, kLinearRosi},
        {kQuantitative, kIncremental, kHold, quantitative},
        {kQuantitative, kIncremental, kLinear, kLinearQuantitative},
        {kQuantitative, kNaive, kHold, quantitative},
        {kQuantitative, kNaive, kLinear, kLinearQuantitative},
        {kQualitative, kIncremental, kHold, qualitative},
        {kQualitative, kIncremental, kLinear, linear},
        {kQualitative, kNaive, kHold, qualitative},
        {kQualitative, kNaive, kLinear, kLinearNaive},
        {kEager, kIncremental, kHold, qualitative},
        {kEager, kIncremental, kLinear, linear},
        {kEager, kNaive, kHold, kNaiveRosiEager},
        {kEager, kNaive, kLinear, kLinearNaive},
    };
    const std::vector<Step<double>> samples = {sample("x", 1, 0), sample("x", -1, 1), sample("x", 2, 3)};
    for (const Combination& c : cases) {
        // x > 0 reads one signal, so no initial values are needed and the check for them never
        // decides these cases.
        MonitorBuilder builder = set_formula(configured(c.semantics, c.algorithm, c.interpolation), parsed("x > 0"));
        EXPECT_EQ(build_and_run(std::move(builder), samples), c.outcome)
            << semantics_text(c.semantics) << ", " << algorithm_text(c.algorithm) << ", "
            << signal_interpolation_text(c.interpolation);
    }
}

// The checks come in a fixed order: a missing formula before everything,
// the semantics before the algorithm under Linear, the configuration before
// the formula's nesting, and the nesting before the initial values.
TEST(MonitorBuild, TheEarliestCheckThatFailsGivesTheMessage) {
    // 2000 Nots over a two-signal And: deeper than the limit and with no initial values, so every
    // later check has a reason to fail and only the order of the checks decides the message.
    FormulaDefinition deep = parsed("x > 0 && y > 0");
    for (int i = 0; i < 2000; ++i) deep = formula::Not{make_formula(std::move(deep))};
    struct Case {
        MonitorBuilder builder;
        std::string message;
    };
    // Without a formula the message is the same even for a refused mix. A refused configuration
    // wins over the depth, and the depth wins over the missing initial values. The last row keeps
    // the shallow formula, so the initial values are all that is left to fail.
    Case cases[] = {
        {configured(kRosi, kNaive, kLinear), "Formula definition is required"},
        {configured(kEager, kIncremental, kHold), "Formula definition is required"},
        {set_formula(configured(kQuantitative, kNaive, kLinear), clone_formula(deep)), kLinearQuantitative},
        {set_formula(configured(kEager, kNaive, kHold), clone_formula(deep)), kNaiveRosiEager},
        {set_formula(configured(kRosi, kIncremental, kHold), clone_formula(deep)), kTooDeep},
        {set_formula(configured(kEager, kIncremental, kHold), clone_formula(deep)), kTooDeep},
        {set_formula(configured(kQualitative, kIncremental, kHold), clone_formula(deep)), kTooDeep},
        {set_formula(configured(kQualitative, kNaive, kHold), clone_formula(deep)), kTooDeep},
        {set_formula(configured(kQualitative, kNaive, kHold), parsed("x > 0 && y > 0")), kInitialValuesMissing},
    };
    // No samples: every case is refused, so only the message is compared.
    for (Case& c : cases) EXPECT_EQ(build_and_run(std::move(c.builder), {}), c.message);
}

TEST(MonitorBuild, TheDefaultsAreIncrementalDelayedQuantitativeWithZeroOrderHold) {
    auto engine = build<double>(set_formula(MonitorBuilder{}, parsed("G[0, 5](x > 0.5)")));
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(engine->algorithm(), kIncremental);
    EXPECT_EQ(engine->semantics(), kQuantitative);
    EXPECT_EQ(engine->synchronizer().signal_interpolation(), kHold);
    // No variables were set on the builder, so the engine's context is empty.
    EXPECT_TRUE(engine->variables().is_empty());
    std::string spec;
    // The root prints itself back in the text form it was parsed from.
    engine->root().fmt(spec);
    EXPECT_EQ(spec, "G[0, 5](x > 0.5)");
}

// A 100,000-level formula made node by node: refused before anything
// recurses over it. One at the limit builds and runs.
TEST(MonitorBuild, RefusesFormulasNestedBeyondTheLimit) {
    FormulaDefinition deep = formula::GreaterThan{intern_name("x"), 0.0};
    // Built node by node rather than parsed, 100,000 levels deep; both algorithms must refuse it
    // with the same message.
    for (int i = 1; i < 100'000; ++i) deep = formula::Not{make_formula(std::move(deep))};
    for (Algorithm a : {kIncremental, kNaive}) {
        auto engine = build<double>(set_formula(set_algorithm(MonitorBuilder{}, a), clone_formula(deep)));
        ASSERT_FALSE(engine.has_value());
        EXPECT_EQ(engine.error(), kTooDeep);
    }

    FormulaDefinition at_limit = formula::GreaterThan{intern_name("x"), 0.0};
    // The leaf plus kMaxNestingDepth - 1 Eventually nodes; formula_depth confirms that this is
    // exactly the limit.
    for (std::size_t i = 1; i < kMaxNestingDepth; ++i) {
        at_limit = formula::Eventually{make_formula(std::move(at_limit)), {}};
    }
    ASSERT_EQ(formula_depth(at_limit), kMaxNestingDepth);
    for (Algorithm a : {kIncremental, kNaive}) {
        auto engine = build<double>(set_formula(set_algorithm(MonitorBuilder{}, a), clone_formula(at_limit)));
        ASSERT_TRUE(engine.has_value());
        // One sample of 2 at 1 s gives 2.0 at 1 s through the whole chain under both algorithms.
        EXPECT_EQ(run(*engine, {sample("x", 2, 1)}), "1s=2.0") << algorithm_text(a);
    }
}

// levels Eventually nodes with window [0, end] over x > 0.
FormulaDefinition nested_eventually(int levels, Duration end) {
    FormulaDefinition f = formula::GreaterThan{intern_name("x"), 0.0};
    for (int i = 0; i < levels; ++i) f = formula::Eventually{make_formula(std::move(f)), {Duration::zero(), end}};
    return f;
}

TEST(MonitorBuild, AbortsPassThrough) {
    // 1e19 seconds: two nested windows of this length add beyond the largest Duration. Under
    // Incremental the build itself aborts, and a variable predicate aborts the Naive build.
    const Duration huge = Duration::from_secs(10'000'000'000'000'000'000ULL);
    EXPECT_EQ(abort_text([&] { (void)build<double>(set_formula(MonitorBuilder{}, nested_eventually(2, huge))); }),
              "overflow when adding durations");
    EXPECT_EQ(abort_text([&] {
                  (void)build<double>(set_formula(set_algorithm(MonitorBuilder{}, kNaive), parsed("x > $lim")));
              }),
              "Variable predicates are not supported in the naive algorithm. Use Algorithm::Incremental instead.");

    // The naive evaluator computes its depth only when it needs it: it builds,
    // and its first step aborts.
    auto naive = build<double>(set_formula(set_algorithm(MonitorBuilder{}, kNaive), nested_eventually(2, huge)));
    // Under Naive the same formula builds, since the depth is not yet computed; it is the first
    // step that aborts.
    ASSERT_TRUE(naive.has_value());
    EXPECT_EQ(abort_text([&] { (void)naive->process_step(sample("x", 1, 0)); }), "overflow when adding durations");
}

// F[h, 0](F[h, 0](x > 0)) with h = 1e19 s: its depth is 0, but its lower
// decision delay, h + h, does not fit.
FormulaDefinition delays_beyond_the_largest_duration() {
    const Duration h = Duration::from_secs(10'000'000'000'000'000'000ULL);
    FormulaDefinition f = formula::GreaterThan{intern_name("x"), 0.0};
    for (int i = 0; i < 2; ++i) f = formula::Eventually{make_formula(std::move(f)), {h, Duration::zero()}};
    return f;
}

// A node that asks its children's delays on every update aborts each update
// with such a child once it asks: the Eager And/Or from the first update on,
// a Rosi Until (even one whose window is empty) once both children have
// reported (here at once: the first step releases the initial values at 0).
// The Delayed nodes never ask. A sample the tree aborts on is lost for every
// node: the Rosi Until never holds a sample of y, so x alone no longer makes
// it ask.
TEST(MonitorBuild, ChildDelaysThatDoNotFitAbortEveryUpdateThatAsksThem) {
    // outcomes holds one entry per sample: that sample's outputs as text, or the abort message.
    struct Case {
        Semantics semantics;
        bool until;  // Until[2, 1] instead of And, the same children
        std::vector<std::string> outcomes;  // of x = 1 at 1 s, y = 1 at 1 s, x = 1 at 2 s
    };
    const std::string overflow = "overflow when adding durations";
    // Eager And aborts on every sample. Delayed qualitative And answers false at 0 and at 1 s,
    // then nothing. The Rosi Until aborts twice; the third sample, x alone, leaves it nothing to
    // ask. Quantitative Until outputs nothing and never aborts.
    const Case cases[] = {
        {kEager, false, {overflow, overflow, overflow}},
        {kQualitative, false, {"0ns=false", "1s=false", ""}},
        {kRosi, true, {overflow, overflow, ""}},
        {kQuantitative, true, {"", "", ""}},
    };
    for (const Case& c : cases) {
        // The children are made anew on each pass, because f is moved into the builder.
        FormulaBox left = make_formula(delays_beyond_the_largest_duration());
        FormulaBox right = make_formula(formula::GreaterThan{intern_name("y"), 0.0});
        FormulaDefinition f = c.until ? FormulaDefinition(formula::Until{std::move(left), std::move(right),
                                                                         {Duration::from_secs(2), Duration::from_secs(1)}})
                                      : FormulaDefinition(formula::And{std::move(left), std::move(right)});
        // A templated lambda, called with an explicit type argument in the switch below, since its
        // parameter list does not name the value type.
        const auto outcomes = [&]<OutputValueType T>() {
            auto engine = build<T>(set_semantics(initialize_signals_to_zero(set_formula({}, std::move(f))), c.semantics));
            EXPECT_TRUE(engine.has_value());
            std::vector<std::string> got;
            for (const Step<double>& s : {sample("x", 1, 1), sample("y", 1, 1), sample("x", 1, 2)}) {
                // Aborts arrive as FatalError, so catching one records its message and goes on to
                // the next sample with the same engine.
                try {
                    got.push_back(run(*engine, {s}));
                } catch (const FatalError& e) {
                    got.push_back(e.message());
                }
            }
            return got;
        };
        std::vector<std::string> got;
        switch (c.semantics) {
            case kRosi: got = outcomes.template operator()<RobustnessInterval>(); break;
            case kQuantitative: got = outcomes.template operator()<double>(); break;
            default: got = outcomes.template operator()<bool>(); break;
        }
        EXPECT_EQ(got, c.outcomes) << semantics_text(c.semantics);
    }
}

struct InitialValuesCase {
    std::string formula;
    std::vector<std::pair<std::string, double>> given;
    bool zero_fill;
    // outcome is either the refusal, or the kept values between braces followed by the start time
    // (or "unset").
    std::string outcome;  // the refusal, or the kept values and the start time
};

// Applies the given pairs, zero-fills if asked, builds, and lists the synchronizer's initial
// values. No step has been run, so each value must still be pending, with the same value.
std::string initial_state(const std::string& formula, const std::vector<std::pair<std::string, double>>& given,
                          bool zero_fill) {
    std::vector<std::pair<InternedName, double>> pairs;
    for (const auto& [name, value] : given) pairs.emplace_back(intern_name(name), value);
    MonitorBuilder builder = initialize_signals(set_formula(MonitorBuilder{}, parsed(formula)), pairs);
    if (zero_fill) builder = initialize_signals_to_zero(std::move(builder));
    auto engine = build<double>(std::move(builder));
    if (!engine) return engine.error();
    std::string out = "{";
    for (const auto& [name, value] : engine->synchronizer().initial_values()) {
        out += " " + std::string(name.view()) + "=" + debug_double(value);
        EXPECT_EQ(engine->synchronizer().pending_initial_values().at(name), value);
    }
    out += " } start ";
    out += engine->start_time() ? debug_duration(*engine->start_time()) : "unset";
    return out;
}

TEST(MonitorBuild, InitialValuesCountOnlyForFormulasOverTwoOrMoreSignals) {
    // One-signal and signal-less formulas keep nothing and leave the start unset, even when values
    // are given. With two signals, zero-fill adds 0 for each signal not given, keeps extra signals
    // such as z, and lets a given value win over 0. A later pair for the same name (x=4 after x=1)
    // replaces the earlier one. The order in which pairs are given does not change the listing.
    const InitialValuesCase cases[] = {
        {"x > 0", {{"x", 1}, {"y", 2}}, true, "{ } start unset"},
        {"true", {{"x", 1}}, false, "{ } start unset"},
        {"x > 0 && x < $v", {{"v", 1}}, false, "{ } start unset"},  // a variable is no signal
        {"x > 0 && y > 0", {}, true, "{ x=0.0 y=0.0 } start 0ns"},
        {"x > 0 && y > 0", {{"z", 5}}, true, "{ x=0.0 y=0.0 z=5.0 } start 0ns"},
        {"x > 0 && y > 0", {{"x", 3}}, true, "{ x=3.0 y=0.0 } start 0ns"},
        {"x > 0 && y > 0", {{"x", 3}}, false, kInitialValuesMissing},
        {"x > 0 && y > 0", {{"y", 1}, {"x", 2}}, false, "{ x=2.0 y=1.0 } start 0ns"},
        {"x > 0 && y > 0", {{"x", 1}, {"y", 2}, {"x", 4}}, false, "{ x=4.0 y=2.0 } start 0ns"},
        {"F[0, 1](x > $a) || G[0, 1](y < $b)", {}, true, "{ x=0.0 y=0.0 } start 0ns"},
    };
    for (const InitialValuesCase& c : cases) {
        EXPECT_EQ(initial_state(c.formula, c.given, c.zero_fill), c.outcome) << c.formula;
    }
}

TEST(MonitorBuild, ZeroFilledValuesAreReleasedAtTimeZero) {
    // x and y are zero-filled, and z is given 5 although the formula does not read it.
    auto engine = build<double>(initialize_signals_to_zero(
        initialize_signal(set_formula(MonitorBuilder{}, parsed("x > 0 || y > 0")), intern_name("z"), 5.0)));
    ASSERT_TRUE(engine.has_value());
    std::string fed;
    // The first sample, at 0.5 s, releases the three initial values at time 0 as evaluations of
    // their own before its own evaluation.
    const MonitorOutput<double> output = engine->process_step(sample("x", 1, 0.5));
    for (const SyncStepResult<double>& e : output.evaluations()) {
        fed += std::string(e.sync_step.signal.view()) + "@" + debug_duration(e.sync_step.timestamp) + "=" +
               debug_double(e.sync_step.value) + " ";
    }
    EXPECT_EQ(fed, "x@0ns=0.0 y@0ns=0.0 z@0ns=5.0 x@500ms=1.0 ");
}

TEST(MonitorBuild, TheEngineReadsTheBuildersVariables) {
    VariablesContext variables = new_variables_context();
    // The engine shares this context rather than holding its own values, so changing lim after the
    // build changes the next verdict: x = 2 is true against 1, then false against 3.
    variables.set("lim", 1.0);
    auto engine = build<bool>(set_variables(
        set_semantics(set_formula(MonitorBuilder{}, parsed("x > $lim")), kQualitative), variables));
    ASSERT_TRUE(engine.has_value());
    EXPECT_TRUE(engine->variables().shares_with(variables));
    EXPECT_EQ(run(*engine, {sample("x", 2, 0)}), "0ns=true");
    variables.set("lim", 3.0);
    EXPECT_EQ(run(*engine, {sample("x", 2, 1)}), "1s=false");
}

TEST(MonitorBuild, SetFormulaReplacesTheFormulaBefore) {
    // The second set_formula wins; building reads only y < 1.
    MonitorBuilder builder = set_formula(set_formula(MonitorBuilder{}, parsed("x > 0")), parsed("y < 1"));
    auto engine = build<double>(std::move(builder));
    ASSERT_TRUE(engine.has_value());
    std::string spec;
    engine->root().fmt(spec);
    EXPECT_EQ(spec, "y < 1");
}

// The build asks the root for its signal names once, which fills the
// routing sets of the tree.
TEST(MonitorBuild, TheTreesRoutingSetsAreFilledByTheBuild) {
    auto engine = build<bool>(set_semantics(
        initialize_signals_to_zero(set_formula(MonitorBuilder{}, parsed("x > 0 && (y > 0 || z > 0)"))), kQualitative));
    ASSERT_TRUE(engine.has_value());
    using And = BinaryOperator<bool, BinaryKind::And, EvaluationMode::Delayed>;
    // The root must be the Delayed bool And; its record holds what signals each child reads,
    // filled in by the build.
    const auto* root = dynamic_cast<const And*>(&engine->root());
    ASSERT_NE(root, nullptr);
    // The left child reads only x; the right Or reads y and z.
    EXPECT_EQ(sorted_names(root->record().left.signals.names()), (std::vector<std::string>{"x"}));
    EXPECT_EQ(sorted_names(root->record().right.signals.names()), (std::vector<std::string>{"y", "z"}));
}

}  // namespace
}  // namespace wexla
