// The stack that formulas nested to the accepted limit take: every kind of
// work that recurses over a formula is run at depth kMaxNestingDepth on a
// painted stack, its stack per level is measured between two depths, and
// both must stay below the figure in kLevelStack with room to spare. A frame
// that grows fails here instead of overflowing a caller's small thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/deep_call.hpp"
#include "core/stack_use.hpp"
#include "core/formula_definition.hpp"
#include "core/nesting_limit.hpp"
#include "core/number_text.hpp"
#include "monitor/build_operator.hpp"
#include "monitor/configuration_text.hpp"
#include "monitor/monitor_builder.hpp"
#include "parser/formula_parser.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr std::size_t kShallow = 100;
constexpr std::size_t kDeep = kMaxNestingDepth;

// The two checks on the high-water marks of one kind of work at kShallow and
// kDeep levels: the bytes per level between them keep a fifth of the figure
// free, and the deep run fits in what its deep call asks for, with half the
// margin to spare.
struct Measured {
    std::string what;
    std::size_t shallow = 0;
    std::size_t deep = 0;
    std::size_t per_level() const { return deep > shallow ? (deep - shallow) / (kDeep - kShallow) : 0; }
};

void expect_within(const Measured& m, std::size_t figure) {
    EXPECT_LE(m.per_level() * 5 / 4, figure) << m.what << ": " << m.per_level() << " bytes per level";
    EXPECT_LE(m.deep, kDeep * figure + kStackMargin / 2) << m.what << ": " << m.deep << " bytes at depth " << kDeep;
}

// Enough for the deep call of `bytes` to run directly on the painted stack.
std::size_t room_for(std::size_t bytes) { return 2 * (bytes + kStackMargin); }

// The shape that takes the most stack per level.
Measured worst(const std::vector<Measured>& all) {
    Measured most;
    for (const Measured& m : all) {
        if (m.per_level() >= most.per_level()) most = m;
    }
    return most;
}

// ---- Parsing ----------------------------------------------------------------

struct TextShape {
    std::string_view name;
    std::string_view open;   // one more nested primary
    std::string_view close;
};

// Each opening adds one nested primary around the comparison.
constexpr TextShape kTextShapes[] = {
    {"parentheses", "(", ")"},
    {"!", "!", ""},
    {"not", "not ", ""},
    {"not(", "not(", ")"},
    {"F", "F[0, 1](", ")"},
    {"&& (", "x > 1 && (", ")"},
    {"|| (", "x > 1 || (", ")"},
    {"-> (", "x > 1 -> (", ")"},
    {"U (", "x > 1 U[0, 1] (", ")"},
};

std::string nested_text(const TextShape& shape, std::size_t primaries) {
    std::string text;
    for (std::size_t i = 1; i < primaries; ++i) text += shape.open;
    text += "x > 1";
    for (std::size_t i = 1; i < primaries; ++i) text += shape.close;
    return text;
}

TEST(NestingDepth, ParsingStaysWithinItsStackPerLevel) {
    std::vector<Measured> all;
    for (const TextShape& shape : kTextShapes) {
        Measured m{std::string(shape.name)};
        for (std::size_t levels : {kShallow, kDeep}) {
            const std::string text = nested_text(shape, levels);
            std::optional<std::expected<FormulaDefinition, ParseError>> result;
            const std::size_t used = measure_stack_use(room_for(kDeep * kLevelStack.parse),
                                                       [&] { result.emplace(parse_formula_text(text)); });
            ASSERT_TRUE(result->has_value()) << shape.name << ' ' << levels;
            // Parentheses make no node of their own.
            EXPECT_EQ(formula_depth(**result), shape.name == "parentheses" ? 1 : levels) << shape.name;
            (levels == kShallow ? m.shallow : m.deep) = used;
        }
        expect_within(m, kLevelStack.parse);
        all.push_back(std::move(m));
    }
    const Measured most = worst(all);
    std::printf("parse: %zu bytes per level (%s)\n", most.per_level(), most.what.c_str());
}

// The same texts at the limit parse on a thread with a 256 KiB stack to the
// same formulas, and one level more is refused there too.
TEST(NestingDepth, ParsingRunsTheSameOnASmallThread) {
    for (const TextShape& shape : kTextShapes) {
        const std::string text = nested_text(shape, kDeep);
        const std::string deeper = nested_text(shape, kDeep + 1);
        const std::string here = formula_text(*parse_formula_text(text));
        std::string there;
        std::string refusal;
        run_on_thread_with_stack(256 * 1024, [&] {
            there = formula_text(*parse_formula_text(text));
            refusal = parse_formula_text(deeper).error().message;
        });
        EXPECT_EQ(here, there) << shape.name;
        EXPECT_EQ(refusal, "Formula nesting exceeds the maximum depth of 1000") << shape.name;
    }
}

// ---- Monitors -----------------------------------------------------------------

// What the shapes leave open: the window of F and of a left-nested Until,
// and the signal of the operand beside the nested one.
struct Operands {
    TimeInterval window;
    InternedName other;
};

FormulaBox box(FormulaDefinition f) { return make_formula(std::move(f)); }
FormulaBox other(const Operands& o) { return make_formula(formula::GreaterThan{o.other, 0.0}); }
constexpr TimeInterval kNow{};

// Mixed cycles through the others, level by level.
enum class Shape { Always, Eventually, Not, AndLeft, OrRight, ImpliesLeft, ImpliesRight, UntilLeft, UntilRight, Mixed };

struct TreeShape {
    std::string_view name;
    Shape shape;
};

constexpr TreeShape kTreeShapes[] = {
    {"G[0, 0]", Shape::Always},           {"F", Shape::Eventually},
    {"not", Shape::Not},                  {"and, left", Shape::AndLeft},
    {"or, right", Shape::OrRight},        {"implies, left", Shape::ImpliesLeft},
    {"implies, right", Shape::ImpliesRight}, {"until, left", Shape::UntilLeft},
    {"until, right", Shape::UntilRight},  {"mixed", Shape::Mixed},
};

// One level more around `f`; `level` counts from the leaf.
FormulaDefinition wrap(Shape shape, FormulaDefinition f, std::size_t level, const Operands& o) {
    switch (shape) {
        case Shape::Always: return formula::Always{box(std::move(f)), kNow};
        case Shape::Eventually: return formula::Eventually{box(std::move(f)), o.window};
        case Shape::Not: return formula::Not{box(std::move(f))};
        case Shape::AndLeft: return formula::And{box(std::move(f)), other(o)};
        case Shape::OrRight: return formula::Or{other(o), box(std::move(f))};
        case Shape::ImpliesLeft: return formula::Implies{box(std::move(f)), other(o)};
        case Shape::ImpliesRight: return formula::Implies{other(o), box(std::move(f))};
        case Shape::UntilLeft: return formula::Until{box(std::move(f)), other(o), o.window};
        case Shape::UntilRight: return formula::Until{other(o), box(std::move(f)), kNow};
        case Shape::Mixed: break;
    }
    return wrap(static_cast<Shape>(level % static_cast<std::size_t>(Shape::Mixed)), std::move(f), level, o);
}

FormulaDefinition nested_tree(const TreeShape& shape, std::size_t levels, const Operands& o) {
    FormulaDefinition f = formula::GreaterThan{intern_name("x"), 0.0};
    for (std::size_t level = 1; level < levels; ++level) f = wrap(shape.shape, std::move(f), level, o);
    return f;
}

// Every half second x, and y unless the formula reads x alone, alternating
// above and below 0.
std::vector<Step<double>> stream(bool with_y) {
    std::vector<Step<double>> steps;
    for (int i = 0; i < 4; ++i) {
        const Duration t = Duration::from_millis(static_cast<std::uint64_t>(500 * i));
        const double value = i % 2 == 0 ? 1.0 : -1.0;
        steps.push_back({intern_name("x"), value, t, Duration::max()});
        if (with_y) steps.push_back({intern_name("y"), -value, t, Duration::max()});
    }
    return steps;
}

struct Configuration {
    std::string_view name;
    Semantics semantics;
    Algorithm algorithm;
};

// The naive evaluation folds a window's child over every sample in it, so
// nested windows over several samples cost exponential time: its formulas
// have windows of one instant and read x alone, sampled once per instant.
bool naive(const Configuration& c) { return c.algorithm == Algorithm::Naive; }

// Every kind of work on a monitor of the configuration, each at the two
// depths and for every shape; the same runs are the test that depth
// kMaxNestingDepth works. A chain of G[0, 0] is its leaf, and an odd chain
// of negations is one: their verdicts must not change with the depth.
template <OutputValueType T>
void measure_monitor(const Configuration& c, std::size_t update_figure) {
    const std::size_t build_figure = std::max(kLevelStack.build, kLevelStack.walk);
    enum Work { Build, Update, Reset, FormulaText, Signals, TemporalDepth, Memory, Text, Destroy, kWorks };
    constexpr std::string_view kWorkNames[] = {"build",           "update",          "reset",
                                               "formula text",    "signal names",    "temporal depth",
                                               "memory estimate", "configuration text", "destruction"};
    std::vector<Measured> all[kWorks];
    const std::vector<Step<double>> steps = stream(!naive(c));
    const Operands operands = naive(c) ? Operands{kNow, intern_name("x")}
                                       : Operands{{Duration::zero(), Duration::from_secs(1)}, intern_name("y")};

    for (const TreeShape& shape : kTreeShapes) {
        std::vector<std::pair<Duration, T>> verdicts[2];
        Measured m[kWorks];
        for (int w = 0; w < kWorks; ++w) m[w].what = std::string(shape.name);
        for (std::size_t levels : {kShallow, kDeep}) {
            auto record = [&](Work w, std::size_t used) { (levels == kShallow ? m[w].shallow : m[w].deep) = used; };
            MonitorBuilder builder = set_formula(MonitorBuilder{}, nested_tree(shape, levels, operands));
            builder = set_semantics(std::move(builder), c.semantics);
            builder = set_algorithm(std::move(builder), c.algorithm);
            builder = initialize_signals_to_zero(std::move(builder));

            std::optional<std::expected<MonitorEngine<T>, std::string>> built;
            record(Build, measure_stack_use(room_for(levels * build_figure),
                                            [&] { built.emplace(build<T>(std::move(builder))); }));
            ASSERT_TRUE(built->has_value()) << c.name << ' ' << shape.name;
            std::optional<MonitorEngine<T>> engine(std::move(**built));
            built.reset();

            const std::size_t walk_room = room_for(levels * kLevelStack.walk);
            auto& seen = verdicts[levels == kShallow ? 0 : 1];
            record(Update, measure_stack_use(room_for(levels * update_figure), [&] {
                       for (const Step<double>& s : steps) {
                           const MonitorOutput<T> output = engine->process_step(s);
                           for (const auto& e : output.evaluations()) {
                               for (const Step<T>& o : e.outputs) seen.emplace_back(o.timestamp, o.value);
                           }
                       }
                   }));
            record(Reset, measure_stack_use(walk_room, [&] { engine->reset(); }));
            std::string text_out;
            record(FormulaText, measure_stack_use(walk_room, [&] { engine->formula_text(text_out); }));
            EXPECT_FALSE(text_out.empty());
            record(Signals, measure_stack_use(walk_room, [&] { return engine->signal_identifiers().size(); }));
            record(TemporalDepth, measure_stack_use(walk_room, [&] { return engine->temporal_depth(); }));
            record(Memory, measure_stack_use(walk_room, [&] { return engine->memory_estimate(); }));
            record(Text, measure_stack_use(walk_room, [&] { return configuration_text(*engine).size(); }));
            record(Destroy, measure_stack_use(walk_room, [&] { engine.reset(); }));
        }
        if (shape.shape == Shape::Always || shape.shape == Shape::Not) {
            EXPECT_FALSE(verdicts[1].empty()) << shape.name;
            EXPECT_EQ(verdicts[0], verdicts[1]) << shape.name;
        }
        for (int w = 0; w < kWorks; ++w) {
            expect_within(m[w], w == Build ? build_figure : w == Update ? update_figure : kLevelStack.walk);
            all[w].push_back(std::move(m[w]));
        }
    }
    // The record of the run: the largest figure of each kind of work, the
    // walks other than build and update taken together.
    Measured walks;
    std::string_view walk_name;
    for (int w = Reset; w < kWorks; ++w) {
        const Measured most = worst(all[w]);
        if (most.per_level() >= walks.per_level()) {
            walks = most;
            walk_name = kWorkNames[w];
        }
    }
    const Measured build_most = worst(all[Build]);
    const Measured update_most = worst(all[Update]);
    std::printf("%.*s, bytes per level: build %zu (%s), update %zu (%s), %.*s %zu (%s)\n",
                static_cast<int>(c.name.size()), c.name.data(), build_most.per_level(), build_most.what.c_str(),
                update_most.per_level(), update_most.what.c_str(), static_cast<int>(walk_name.size()),
                walk_name.data(), walks.per_level(), walks.what.c_str());
}

std::string value_text(bool v) { return v ? "true" : "false"; }
std::string value_text(double v) { return debug_double(v); }
std::string value_text(RobustnessInterval v) { return "(" + debug_double(v.lo) + ", " + debug_double(v.hi) + ")"; }

// Parse, build, feed, reset, feed again, print and destroy a monitor over the
// mixed shape at the limit: what it reports, as one text.
template <OutputValueType T>
std::string transcript(const Configuration& c) {
    const Operands operands = naive(c) ? Operands{kNow, intern_name("x")}
                                       : Operands{{Duration::zero(), Duration::from_secs(1)}, intern_name("y")};
    const TreeShape& mixed = kTreeShapes[std::size(kTreeShapes) - 1];
    std::string out;
    MonitorBuilder builder = set_formula(MonitorBuilder{}, nested_tree(mixed, kDeep, operands));
    builder = set_semantics(std::move(builder), c.semantics);
    builder = set_algorithm(std::move(builder), c.algorithm);
    std::optional<MonitorEngine<T>> engine(*build<T>(initialize_signals_to_zero(std::move(builder))));
    auto feed = [&](const Step<double>& s) {
        const MonitorOutput<T> output = engine->process_step(s);
        for (const auto& e : output.evaluations()) {
            for (const Step<T>& o : e.outputs) out += debug_duration(o.timestamp) + "=" + value_text(o.value) + " ";
        }
    };
    const std::vector<Step<double>> steps = stream(!naive(c));
    for (const Step<double>& s : steps) feed(s);
    // Delayed verdicts wait for samples past the formula's temporal depth.
    if (evaluation_mode(c.semantics) == EvaluationMode::Delayed) {
        for (const Step<double>& s : steps) {
            feed({s.signal, s.value, s.timestamp + Duration::from_secs(1000), s.valid_until});
        }
    }
    engine->reset();
    feed(steps.front());
    out += configuration_text(*engine);
    out += std::to_string(engine->signal_identifiers().size()) + " signals, ";
    out += std::to_string(engine->memory_estimate()) + " bytes";
    engine.reset();
    return out;
}

struct MonitorCase {
    Configuration configuration;
    void (*measure)(const Configuration&, std::size_t);
    std::size_t update_figure;
    std::string (*transcript)(const Configuration&);
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.configuration.name; }

class NestedMonitors : public testing::TestWithParam<MonitorCase> {};

TEST_P(NestedMonitors, StayWithinTheirStackPerLevel) {
    const MonitorCase& c = GetParam();
    c.measure(c.configuration, c.update_figure);
}

// On a thread with a 256 KiB stack every walk moves to the monitor's own
// stack; it must report exactly what the same monitor reports where the
// thread's stack suffices.
TEST_P(NestedMonitors, RunTheSameOnASmallThread) {
    const MonitorCase& c = GetParam();
    const std::string here = c.transcript(c.configuration);
    std::string there;
    run_on_thread_with_stack(256 * 1024, [&] { there = c.transcript(c.configuration); });
    EXPECT_EQ(here, there);
}

INSTANTIATE_TEST_SUITE_P(
    NestingDepth, NestedMonitors,
    testing::Values(
        MonitorCase{{"DelayedQualitative", Semantics::DelayedQualitative, Algorithm::Incremental},
                    measure_monitor<bool>, kLevelStack.delayed_update, transcript<bool>},
        MonitorCase{{"DelayedQuantitative", Semantics::DelayedQuantitative, Algorithm::Incremental},
                    measure_monitor<double>, kLevelStack.delayed_update, transcript<double>},
        MonitorCase{{"EagerQualitative", Semantics::EagerQualitative, Algorithm::Incremental},
                    measure_monitor<bool>, kLevelStack.eager_update, transcript<bool>},
        MonitorCase{{"Rosi", Semantics::RobustnessInterval, Algorithm::Incremental},
                    measure_monitor<RobustnessInterval>, kLevelStack.rosi_update,
                    transcript<RobustnessInterval>},
        MonitorCase{{"Naive DelayedQualitative", Semantics::DelayedQualitative, Algorithm::Naive},
                    measure_monitor<bool>, kLevelStack.naive_update, transcript<bool>},
        MonitorCase{{"Naive DelayedQuantitative", Semantics::DelayedQuantitative, Algorithm::Naive},
                    measure_monitor<double>, kLevelStack.naive_update, transcript<double>}),
    [](const testing::TestParamInfo<MonitorCase>& p) {
        std::string name(p.param.configuration.name);
        std::erase(name, ' ');
        return name;
    });

}  // namespace
}  // namespace wexla
