/*
 * Tests NaiveEvaluator through the Operator interface. A table of input rows and expected verdicts
 * is run under both double and bool values, and replayed after a reset. Further tests cover
 * interval values, formula text and depths, aborts on duration overflow, memory estimates, how far
 * history is kept, and clones. Last, random formulas are fed a random grid of samples, and each
 * verdict is compared with a direct recursive reading of the formula over that grid.
 */
#include "monitor/naive_evaluator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/formula_builders.hpp"
#include "monitor/random_formula.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using namespace formula;

// An empty window folds to its starting value: +inf for G, -inf for F and U, as the
// reversed-interval and empty-window rows expect.
constexpr double kInf = std::numeric_limits<double>::infinity();

// One sample, with its time in seconds; step_of turns it into the Step the evaluator takes.
struct Input {
    const char* signal;
    double value;
    double time;
};

// valid_until is Duration::max() both here and in every verdict check_rows expects.
Step<double> step_of(const Input& in) {
    return {intern_name(in.signal), in.value, seconds_to_duration(in.time), Duration::max()};
}

// What one input step yields: nothing, or one verdict under each value type.
struct Verdict {
    // The time the verdict is for, which can lie before the time of the step that produced it.
    double time;
    double robustness;
    bool holds;
};

// A verdict of nullopt means the step must yield no output at all.
struct Row {
    Input input;
    std::optional<Verdict> verdict;
};

struct TableCase {
    const char* name;
    FormulaDefinition formula;
    std::vector<Row> rows;
};

// Returned as the Operator<T> base, so the tests use only the interface, apart from the downcast
// in HistoryHoldsOneDepthWindow.
template <typename T>
std::unique_ptr<Operator<T>> evaluator_of(FormulaDefinition f) {
    return std::make_unique<NaiveEvaluator<T>>(to_naive_formula(std::move(f)));
}

// The one Verdict serves both tables: bool runs read holds, and every other type reads robustness.
template <typename T>
T expected_value(const Verdict& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v.holds;
    } else {
        return v.robustness;
    }
}

// Feeds the rows in order and checks what each step yields.
template <typename T>
void check_rows(Operator<T>& root, const std::vector<Row>& rows, const std::string& name) {
    // Cleared before each row, so every row is checked only on what its own update produced.
    std::vector<Step<T>> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        out.clear();
        root.update(step_of(row.input), out);
        SCOPED_TRACE(name + ", input " + std::to_string(i) + " (" + row.input.signal + " at " +
                     std::to_string(row.input.time) + ")");
        if (!row.verdict) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        // ASSERT leaves check_rows at once, so no later row of that case is checked.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].signal.view(), "output");
        EXPECT_EQ(out[0].valid_until, Duration::max());
        EXPECT_EQ(out[0].timestamp, seconds_to_duration(row.verdict->time));
        // Exact equality is sound here: each robustness in the table is a difference of small
        // decimal samples, or an infinity.
        EXPECT_EQ(out[0].value, expected_value<T>(*row.verdict));
    }
}

// Robustness of x > c is x - c and of x < c is c - x. Not negates, And and G take a minimum, Or
// and F take a maximum. Example: Not(x < 1) at x = 3 gives -(1 - 3) = 2, and Or with False (-inf)
// keeps 2.
std::vector<TableCase> table() {
    auto none = std::nullopt;
    auto at = [](double time, double robustness, bool holds) { return Verdict{time, robustness, holds}; };
    std::vector<TableCase> cases;
    auto add = [&cases](const char* name, FormulaDefinition formula, std::vector<Row> rows) {
        cases.push_back({name, std::move(formula), std::move(rows)});
    };
    // At x = 1.5, the value 1.5 - 0 = 1.5 is emitted at the step's own time, 2.
    add("comparison", GreaterThan{intern_name("x"), 0},
        {{{"x", 1.5, 2}, at(2, 1.5, true)}, {{"x", -1, 3}, at(3, -1, false)}});
    add("less than, negation, constants", Or{make_formula(Not{lt("x", 1)}), make_formula(False{})},
        {{{"x", 3, 0}, at(0, 2, true)}, {{"x", 0.5, 1}, at(1, -0.5, false)}});
    // Implication is max(-left, right). Time 0: max(-1, -2) = -1. Time 1: max(3, -2) = 3. The
    // verdict waits until both x and y are sampled at that time.
    add("implication", Implies{gt("x", 0), gt("y", 0)},
        {{{"x", 1, 0}, none}, {{"y", -2, 0}, at(0, -1, false)}, {{"x", -3, 1}, none}, {{"y", -2, 1}, at(1, 3, true)}});
    // The verdict for t comes from the step at t + 2, over the samples at t, t + 1 and t + 2.
    add("always window", Always{gt("x", 0), secs(0, 2)},
        {{{"x", 3, 0}, none}, {{"x", 2, 1}, none}, {{"x", 4, 2}, at(0, 2, true)}, {{"x", -1, 3}, at(1, -1, false)}});
    // Time 0: max(-1, 2) = 2 once the sample at 1 arrives. Time 1: max(2, -3) = 2.
    add("eventually window", Eventually{gt("x", 0), secs(0, 1)},
        {{{"x", -1, 0}, none}, {{"x", 2, 1}, at(0, 2, true)}, {{"x", -3, 2}, at(1, 2, true)}});
    add("conjunction waits for both", And{gt("x", 0), gt("y", 0)},
        {{{"x", 1, 1}, none}, {{"y", 2, 1}, at(1, 1, true)}});
    // Neither time ever has both signals, so no verdict is made.
    add("samples never at the same times", And{gt("x", 0), gt("y", 0)},
        {{{"x", 1, 0}, none}, {{"y", 1, 0.5}, none}, {{"x", 1, 1}, none}, {{"y", 1, 1.5}, none}});
    // A lagging signal: x at 1 is pruned when x at 2 is evaluated.
    add("lagging signal loses its partner", And{gt("x", 0), gt("y", 0)},
        {{{"x", 1, 1}, none}, {{"x", 2, 2}, none}, {{"y", 3, 1}, none}, {{"y", 4, 2}, at(2, 2, true)}});
    // z is not in the formula, and time 1 is already decided, so its step yields nothing.
    add("a verdict is not made twice", And{gt("x", 0), gt("y", 0)},
        {{{"x", 1, 1}, none}, {{"y", 2, 1}, at(1, 1, true)}, {{"z", 5, 1}, none}});
    // x at 1 without y at 1 fails the window; y at 1 tries time 0 again.
    add("a failed evaluation is tried again", Always{make_formula(And{gt("x", 0), gt("y", 0)}), secs(0, 1)},
        {{{"x", 1, 0}, none}, {{"y", 2, 0}, none}, {{"x", 3, 1}, none}, {{"y", 4, 1}, at(0, 1, true)}});
    // The step at 10 s decides time 4 s, whose inner window [4, 5] holds no step.
    add("empty inner window, eventually", Eventually{make_formula(Always{gt("x", 0), secs(0, 5)}), secs(0, 1)},
        {{{"x", 1, 0}, none}, {{"x", 2, 10}, at(4, -kInf, false)}});
    add("empty inner window, always", Always{make_formula(Always{gt("x", 0), secs(0, 5)}), secs(0, 1)},
        {{{"x", 1, 0}, none}, {{"x", 2, 10}, at(4, kInf, true)}});
    add("reversed interval, eventually", Eventually{gt("x", 0), secs(2, 1)},
        {{{"x", 1, 0}, none}, {{"x", 1, 1}, at(0, -kInf, false)}});
    add("reversed interval, always", Always{gt("x", 0), secs(2, 1)},
        {{{"x", 1, 0}, none}, {{"x", 1, 1}, at(0, kInf, true)}});
    // The interval [2, 1] holds no sample, so the disjunction over it stays at -inf. The depth is
    // its end, 1, so the step at 1 decides time 0.
    add("reversed interval, until", Until{gt("x", 0), gt("x", 0), secs(2, 1)},
        {{{"x", 1, 0}, none}, {{"x", 1, 1}, at(0, -kInf, false)}});
    // The left side is needed from t itself, not from t + 1: x = -1 at 0
    // spoils time 0 although the window starts at 1.
    add("until needs its left side from the evaluation time", Until{gt("x", 0), gt("x", 5), secs(1, 2)},
        {{{"x", -1, 0}, none}, {{"x", 7, 1}, none}, {{"x", 9, 2}, at(0, -1, false)}, {{"x", 8, 3}, at(1, 4, true)}});
    // NaN drops out of a minimum; as a bool it is simply not above 0.
    add("NaN operand", And{gt("x", 0), gt("y", 0)}, {{{"x", std::nan(""), 0}, none}, {{"y", 2, 0}, at(0, 2, false)}});
    // y leads; time 1 is tried (and fails) before time 0 is decided.
    add("times decided out of order", And{make_formula(Eventually{gt("y", 0), secs(1, 1)}), gt("x", 0)},
        {{{"y", 5, 0}, none},
         {{"y", 6, 1}, none},
         {{"y", 7, 2}, none},
         {{"x", 1, 0}, none},
         {{"x", 2, 1}, at(0, 1, true)},
         {{"x", 3, 2}, at(1, 2, true)}});

    return cases;
}

// table() is rebuilt on every call. Cloning leaves c.formula intact, and it is const here in any
// case.
template <typename T>
void run_table() {
    for (const TableCase& c : table()) {
        auto root = evaluator_of<T>(clone_formula(c.formula));
        check_rows<T>(*root, c.rows, c.name);
        // A reset evaluator gives the same verdicts for the same inputs.
        root->reset();
        check_rows<T>(*root, c.rows, std::string(c.name) + " after reset");
    }
}

TEST(NaiveEvaluator, TableRobustness) { run_table<double>(); }
TEST(NaiveEvaluator, TableQualitative) { run_table<bool>(); }

TEST(NaiveEvaluator, IntervalValuesFollowTheSameRules) {
    // The expected point interval {-2, -2} shows that sample values enter as intervals of zero
    // width, and that max and min act on both ends.
    auto root = evaluator_of<RobustnessInterval>(Always{make_formula(Or{gt("x", 1), lt("x", -4)}), secs(0, 1)});
    std::vector<Step<RobustnessInterval>> out;
    root->update(step_of({"x", 3, 0}), out);
    root->update(step_of({"x", -2, 1}), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].value, (RobustnessInterval{-2, -2}));  // min(max(2, -7), max(-3, -2))
}

TEST(NaiveEvaluator, TextsDepthsAndSignals) {
    // The depth of an implication is the larger side: F[1, 3] needs 3 and U[0, 4] needs 4, so the
    // depth is 4.
    auto root = evaluator_of<bool>(Implies{make_formula(Eventually{gt("x", 0.5), secs(1, 3)}),
                                           make_formula(Until{lt("y", 1), gt("x", 2), secs(0, 4)})});
    std::string text;
    root->fmt(text);
    EXPECT_EQ(text, "(F[1, 3](x > 0.5)) \u2192 ((y < 1) U[0, 4] (x > 2))");
    EXPECT_EQ(root->get_temporal_depth(), Duration::from_secs(4));
    EXPECT_EQ(root->decision_delays(), std::make_pair(Duration::from_secs(4), Duration::from_secs(4)));
    EXPECT_EQ(sorted_names(root->get_signal_identifiers()), (std::vector<std::string>{"x", "y"}));

    // Nested windows add their ends: 3 + 2 = 5 s.
    auto nested = evaluator_of<double>(Eventually{make_formula(Always{gt("x", 0), secs(0, 2)}), secs(1, 3)});
    EXPECT_EQ(nested->get_temporal_depth(), Duration::from_secs(5));
    // A constant reads no signal and has depth zero.
    auto constant = evaluator_of<double>(True{});
    EXPECT_EQ(constant->get_temporal_depth(), Duration{});
    EXPECT_TRUE(constant->get_signal_identifiers().empty());
}

// The depth is not computed when the evaluator is made: a depth beyond the
// largest Duration aborts each call that needs it, and an aborted update
// leaves the history as it was.
TEST(NaiveEvaluator, DepthOverflowAbortsTheCallsThatNeedIt) {
    // The outer end Duration::max() plus the inner end of 1 s cannot be represented, so the depth
    // overflows.
    auto root =
        evaluator_of<double>(Always{make_formula(Eventually{gt("x", 0), secs(0, 1)}), {Duration{}, Duration::max()}});
    // Taken before the aborted update, to show that the update left the history room unchanged.
    const std::size_t before = root->memory_estimate();
    std::vector<Step<double>> out;
    EXPECT_EQ(abort_text([&] { root->update(step_of({"x", 1, 0}), out); }), "overflow when adding durations");
    EXPECT_EQ(abort_text([&] { (void)root->get_temporal_depth(); }), "overflow when adding durations");
    EXPECT_EQ(abort_text([&] { (void)root->decision_delays(); }), "overflow when adding durations");
    EXPECT_EQ(root->memory_estimate(), before);
    EXPECT_TRUE(out.empty());
}

// A window bound sum can overflow even when the depth fits: the start of a
// reversed interval does not count towards the depth.
TEST(NaiveEvaluator, WindowOverflowAborts) {
    // The depth counts only the end, 0, so it fits; the window start Duration::max() added to the
    // sample time of 1 s overflows.
    auto root = evaluator_of<bool>(Eventually{gt("x", 0), {Duration::max(), Duration{}}});
    std::vector<Step<bool>> out;
    EXPECT_EQ(abort_text([&] { root->update(step_of({"x", 1, 1}), out); }), "overflow when adding durations");
}

TEST(NaiveEvaluator, MemoryEstimate) {
    // 96 fixed, 56 per slot of history room, 48 per formula node.
    auto root = evaluator_of<double>(Always{gt("x", 0), secs(0, 10)});
    // Two formula nodes (G and x > 0) and no history room before the first update.
    EXPECT_EQ(root->memory_estimate(), 96u + 2 * 48u);
    std::vector<Step<double>> out;
    root->update(step_of({"x", 1, 0}), out);
    // The first update makes room for 4 history slots, and five steps grow it to 8.
    EXPECT_EQ(root->memory_estimate(), 96u + 4 * 56u + 2 * 48u);
    for (int s = 1; s < 5; ++s) root->update(step_of({"x", 1, static_cast<double>(s)}), out);
    EXPECT_EQ(root->memory_estimate(), 96u + 8 * 56u + 2 * 48u);
    // The room stays after a reset and is copied into a clone.
    root->reset();
    EXPECT_EQ(root->memory_estimate(), 96u + 8 * 56u + 2 * 48u);
    // The clone reports the same estimate, so it has the same history room.
    EXPECT_EQ(root->clone_box()->memory_estimate(), root->memory_estimate());
}

TEST(NaiveEvaluator, HistoryHoldsOneDepthWindow) {
    // With depth 2, a verdict for time t needs the steps from t to t + 2.
    auto root = evaluator_of<double>(Always{gt("x", 0), secs(0, 2)});
    auto& evaluator = static_cast<NaiveEvaluator<double>&>(*root);
    std::vector<Step<double>> out;
    for (int s = 0; s < 20; ++s) root->update(step_of({"x", 1, static_cast<double>(s)}), out);
    // The newest step is at 19 s, so time 19 - 2 = 17 s was the last decided, and older steps are
    // dropped.
    ASSERT_EQ(evaluator.history().size(), 3u);  // the steps at 17, 18 and 19 s
    EXPECT_EQ(evaluator.history().front().timestamp, Duration::from_secs(17));
    EXPECT_EQ(evaluator.last_evaluation_time(), Duration::from_secs(17));
    root->reset();
    EXPECT_TRUE(evaluator.history().empty());
    // A reset clears both the history and the last evaluated time.
    EXPECT_FALSE(evaluator.last_evaluation_time().has_value());
}

TEST(NaiveEvaluator, CloneCarriesItsStateAndIsIndependent) {
    // Time 0 needs x and y at both 0 and 1, so the three steps below leave it open.
    auto original = evaluator_of<double>(Always{make_formula(And{gt("x", 0), gt("y", 0)}), secs(0, 1)});
    std::vector<Step<double>> out;
    const Input first[] = {{"x", 1, 0}, {"y", 2, 0}, {"x", 3, 1}};
    for (const Input& in : first) original->update(step_of(in), out);
    ASSERT_TRUE(out.empty());

    // The clone is taken before the reset, so only the original loses its state.
    auto copy = original->clone_box();
    original->reset();
    std::string text;
    copy->fmt(text);
    EXPECT_EQ(text, "G[0, 1]((x > 0) \u2227 (y > 0))");
    // The clone kept the history: y at 1 completes time 0 there only.
    copy->update(step_of({"y", 4, 1}), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].timestamp, Duration{});
    // min(min(1, 2), min(3, 4)) = 1.
    EXPECT_EQ(out[0].value, 1.0);
    out.clear();
    original->update(step_of({"y", 4, 1}), out);
    // After its reset the original saw only y at 1, which decides nothing.
    EXPECT_TRUE(out.empty());
}

// --- Against a direct reading of the formula over a grid of samples -------
//
// Every signal is sampled at every whole second 0 .. n - 1, the signals of one
// second arriving in a random order. Then each time t from 0 to n - 1 - depth
// must get exactly one verdict, equal to the formula's value computed straight
// from the sample table: windows over whole seconds, no history, no pruning.

using Grid = std::map<std::string, std::vector<double>>;

// Only the whole-second field of d is read.
std::uint64_t whole_seconds(Duration d) { return d.secs; }

// Recomputes the formula's value at second i straight from the grid. Each window [start, end]
// covers samples i + start to i + end, folded from bottom for F and U and from top for G. U takes,
// for each k in its window, right at k conjoined with left over every j from i to k. An
// implication is read as not-left or right.
template <typename T>
T grid_value(const FormulaDefinition& f, const Grid& grid, std::uint64_t i) {
    using V = OutputValue<T>;
    // grid.at throws for an unknown signal or an index past the grid, rather than inserting an
    // entry.
    auto sample = [&](InternedName signal) { return grid.at(std::string(signal.view())).at(i); };
    auto at = [&](const FormulaBox& child, std::uint64_t k) { return grid_value<T>(*child, grid, k); };
    return std::visit(
        [&](const auto& n) -> T {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, GreaterThan> || std::is_same_v<N, LessThan>) {
                const double v = sample(n.signal);
                const bool above = std::is_same_v<N, GreaterThan>;
                if constexpr (std::is_same_v<T, bool>) {
                    return above ? v > n.threshold : v < n.threshold;
                } else {
                    return above ? v - n.threshold : n.threshold - v;
                }
            } else if constexpr (std::is_same_v<N, True>) {
                return V::top();
            } else if constexpr (std::is_same_v<N, False>) {
                return V::bottom();
            } else if constexpr (std::is_same_v<N, Not>) {
                return V::negate(at(n.child, i));
            } else if constexpr (std::is_same_v<N, And>) {
                return V::conjoin(at(n.left, i), at(n.right, i));
            } else if constexpr (std::is_same_v<N, Or>) {
                return V::disjoin(at(n.left, i), at(n.right, i));
            } else if constexpr (std::is_same_v<N, Implies>) {
                return V::disjoin(V::negate(at(n.left, i)), at(n.right, i));
            } else if constexpr (std::is_same_v<N, Eventually> || std::is_same_v<N, Always>) {
                const bool eventually = std::is_same_v<N, Eventually>;
                T result = eventually ? V::bottom() : V::top();
                for (std::uint64_t k = i + whole_seconds(n.interval.start); k <= i + whole_seconds(n.interval.end);
                     ++k) {
                    result = eventually ? V::disjoin(result, at(n.child, k)) : V::conjoin(result, at(n.child, k));
                }
                return result;
            } else if constexpr (std::is_same_v<N, Until>) {
                T result = V::bottom();
                for (std::uint64_t k = i + whole_seconds(n.interval.start); k <= i + whole_seconds(n.interval.end);
                     ++k) {
                    T left = V::top();
                    for (std::uint64_t j = i; j <= k; ++j) left = V::conjoin(left, at(n.left, j));
                    result = V::disjoin(result, V::conjoin(at(n.right, k), left));
                }
                return result;
            } else {
                // Variable comparisons have no grid reading here; the naive conversion aborts on
                // them anyway.
                ADD_FAILURE() << "variable comparison in a random formula";
                return V::bottom();
            }
        },
        f.node);
}

template <typename T>
void check_against_grid(std::uint64_t seed, int rounds) {
    RandomFormulaOptions options;
    options.signals = {"x", "y", "z"};
    RandomFormulas formulas(seed, options);
    // The formula generator and the sample values share one engine, so the seed fixes the whole
    // run.
    std::mt19937_64& rng = formulas.rng();
    std::uniform_int_distribution<int> values(-3, 3);
    constexpr std::uint64_t kSeconds = 16;

    for (int round = 0; round < rounds; ++round) {
        FormulaDefinition definition = formulas.next();
        const std::string text = formula_text(definition);
        Grid grid;
        for (const std::string& s : options.signals) {
            for (std::uint64_t k = 0; k < kSeconds; ++k) {
                // Each value is a whole number in -3..3 plus a half step in -1.5..1.5. Both are
                // exact in double, so robustness differences compare exactly.
                const double whole = values(rng);
                grid[s].push_back(whole + 0.5 * values(rng));
            }
        }
        auto root = evaluator_of<T>(clone_formula(definition));
        // The evaluator's own depth sets how many verdicts are expected.
        const std::uint64_t depth = whole_seconds(root->get_temporal_depth());

        std::vector<Step<T>> out;
        std::vector<std::string> order = options.signals;
        for (std::uint64_t k = 0; k < kSeconds; ++k) {
            // Shuffled per second, so the signals of one second arrive in a random order while
            // seconds stay in order.
            std::shuffle(order.begin(), order.end(), rng);
            for (const std::string& s : order) {
                root->update({intern_name(s), grid[s][k], Duration::from_secs(k), Duration::max()}, out);
            }
        }
        // Example: depth 3 gives 16 - 3 = 13 verdicts, for times 0..12. A depth of 16 or more
        // gives none.
        const std::size_t expected_count = depth < kSeconds ? kSeconds - depth : 0;
        ASSERT_EQ(out.size(), expected_count) << text;
        for (std::uint64_t t = 0; t < expected_count; ++t) {
            // The verdicts must come out in increasing time, one per second from 0.
            EXPECT_EQ(out[t].timestamp, Duration::from_secs(t)) << text;
            EXPECT_EQ(out[t].value, grid_value<T>(definition, grid, t)) << text << " at " << t;
        }
    }
}

TEST(NaiveEvaluator, AgreesWithTheSampleGridRobustness) { check_against_grid<double>(7, 250); }
TEST(NaiveEvaluator, AgreesWithTheSampleGridQualitative) { check_against_grid<bool>(11, 250); }

}  // namespace
}  // namespace wexla
