/*
 * Tests AtomicPredicate, the leaf that turns samples of one signal into bool, f64 robustness or
 * RobustnessInterval outputs, and the helpers linear_crossing_time and next_instant_before, which
 * place interpolated changes of truth. Tests push steps through feed() and compare the Timed
 * outputs returned. With linear interpolation the node keeps its last sample's time and value and
 * whether that sample sat exactly at the threshold. A new sample on the other side of the
 * threshold adds an output at the crossing before the sample's own output. Variable comparisons
 * read a shared VariablesContext at each evaluation, and a missing variable aborts without
 * touching the node's record.
 */
#include "operators/atomic_predicate.hpp"
#include "operators/memory_figures.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/variables_context.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Duration s(std::uint64_t secs) { return Duration::from_secs(secs); }
Duration ns(std::uint64_t nanos) { return Duration::from_nanos(nanos); }
// Builds a Duration from seconds plus nanoseconds, so at(1, 1) is one nanosecond after 1 s.
Duration at(std::uint64_t secs, std::uint32_t nanos) { return {secs, nanos}; }

// --- Values -----------------------------------------------------------------

// The value of one step per kind and value type: strict comparisons, false
// at the comparison value and for NaN, robustness the signed distance.
TEST(AtomicPredicate, ValuesPerKindAndValueType) {
    VariablesContext variables = new_variables_context();
    // With "lim" at 0.5, the Var cases below give the same results as the constant 0.5 cases.
    variables.set("lim", 0.5);
    const InternedName x = intern_name("x");
    const InternedName lim = intern_name("lim");
    struct Case {
        PredicateKind kind;
        double value;
        bool truth;
        double robustness;
    };
    // Robustness is value minus threshold for GreaterThan and threshold minus value for LessThan;
    // for example, LessThan 0.5 at -1.5 gives 2.0. At the threshold itself robustness is 0 but
    // truth is false. True and False give +inf and -inf whatever the value.
    const Case cases[] = {
        {predicate::GreaterThan{x, 0.5}, 1.0, true, 0.5},
        {predicate::GreaterThan{x, 0.5}, 0.5, false, 0.0},
        {predicate::GreaterThan{x, 0.5}, -1.5, false, -2.0},
        {predicate::GreaterThan{x, 0.5}, kNaN, false, kNaN},
        {predicate::LessThan{x, 0.5}, 1.0, false, -0.5},
        {predicate::LessThan{x, 0.5}, 0.5, false, 0.0},
        {predicate::LessThan{x, 0.5}, -1.5, true, 2.0},
        {predicate::LessThan{x, 0.5}, kNaN, false, kNaN},
        {predicate::GreaterThanVar{x, lim, variables}, 2.0, true, 1.5},
        {predicate::GreaterThanVar{x, lim, variables}, 0.5, false, 0.0},
        {predicate::LessThanVar{x, lim, variables}, 0.25, true, 0.25},
        {predicate::LessThanVar{x, lim, variables}, kNaN, false, kNaN},
        {predicate::True{}, 7.0, true, kInf},
        {predicate::False{}, 7.0, false, -kInf},
    };
    // A single step gives no crossing, so the results are the same with and without interpolation.
    // The interval form is the degenerate interval [r, r].
    for (const Case& c : cases) {
        for (bool linear : {false, true}) {
            AtomicPredicate<bool> as_bool(c.kind, linear);
            AtomicPredicate<double> as_number(c.kind, linear);
            AtomicPredicate<RobustnessInterval> as_interval(c.kind, linear);
            std::string text;
            as_bool.fmt(text);
            SCOPED_TRACE(testing::Message() << text << " at " << c.value << (linear ? ", linear" : ""));
            const Step<double> step = sample("x", c.value, s(3));
            EXPECT_EQ(feed(as_bool, step), (std::vector<Timed<bool>>{{s(3), c.truth}}));
            EXPECT_EQ(feed(as_number, step), (std::vector<Timed<double>>{{s(3), c.robustness}}));
            EXPECT_EQ(feed(as_interval, step),
                      (std::vector<Timed<RobustnessInterval>>{{s(3), {c.robustness, c.robustness}}}));
        }
    }
}

TEST(AtomicPredicate, AnswersOnlyItsOwnSignalWhileTrueAndFalseAnswerEveryStep) {
    AtomicPredicate<bool> gt(predicate::GreaterThan{intern_name("x"), 0.0}, true);
    AtomicPredicate<double> always(predicate::True{}, true);
    AtomicPredicate<RobustnessInterval> never(predicate::False{}, true);
    // Built with linear = true, yet a constant reports linear() as false.
    EXPECT_FALSE(always.linear());  // constants never interpolate

    ASSERT_EQ(feed(gt, sample("x", -1.0, s(1))).size(), 1u);
    // A step of another signal returns no output at all.
    EXPECT_TRUE(feed(gt, sample("y", 5.0, s(2))).empty());
    EXPECT_EQ(gt.last_time(), s(1));  // a step of another signal leaves the record alone
    EXPECT_EQ(gt.last_value(), -1.0);

    // The constants answer every signal, "output" included, and True still gives +inf for a NaN
    // sample.
    for (const char* signal : {"x", "y", "output"}) {
        EXPECT_EQ(feed(always, sample(signal, kNaN, s(4))), (std::vector<Timed<double>>{{s(4), kInf}}));
        EXPECT_EQ(feed(never, sample(signal, 1.0, s(5))),
                  (std::vector<Timed<RobustnessInterval>>{{s(5), {-kInf, -kInf}}}));
    }
    // A constant keeps no record, so it has no last time even after several steps.
    EXPECT_FALSE(always.last_time());
}

// Names compare by their bytes: the leaf's signal interned on another thread
// (which stores its own copy) is the leaf's signal, and another name of the
// same length is not, with or without interpolation.
TEST(AtomicPredicate, KnowsItsSignalByTheTextWhereverTheNameWasInterned) {
    InternedName elsewhere;
    // The assertion makes sure the two names really have different storage, so the test exercises
    // comparison by bytes rather than by pointer.
    std::thread([&elsewhere] { elsewhere = intern_name("x"); }).join();
    ASSERT_NE(elsewhere.data(), intern_name("x").data());
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear" : "zero-order hold");
        AtomicPredicate<double> gt(predicate::GreaterThan{intern_name("x"), 0.5}, linear);
        AtomicPredicate<bool> lt(predicate::LessThan{intern_name("x"), 0.5}, linear);
        const Step<double> step{elsewhere, 2.0, s(1), Duration::max()};
        EXPECT_EQ(feed(gt, step), (std::vector<Timed<double>>{{s(1), 1.5}}));
        EXPECT_EQ(feed(lt, step), (std::vector<Timed<bool>>{{s(1), false}}));
        // "y" has the same length as "x"; "xx" and "" check longer and empty names.
        for (const char* other : {"y", "xx", ""}) {
            EXPECT_TRUE(feed(gt, sample(other, 2.0, s(2))).empty()) << other;
            EXPECT_TRUE(feed(lt, sample(other, 0.0, s(2))).empty()) << other;
        }
    }
}

// --- Linear interpolation ---------------------------------------------------

TEST(AtomicPredicate, LinearCrossingsOfTheWorkedExample) {
    struct Input {
        double value;
        Duration t;
        std::vector<Timed<bool>> expected;
    };
    // Trace: -1 at 0 s to 1 at 2 s crosses 0 at 1 s, and x > 0 is false at the crossing, so true
    // starts at 1 s + 1 ns. 1 to -1 between 2 s and 4 s crosses at 3 s, where false already holds.
    // 0 at 6 s sits at the threshold, so the rise to 5 is true from 6 s + 1 ns.
    const Input inputs[] = {
        {-1.0, s(0), {{s(0), false}}},
        {1.0, s(2), {{at(1, 1), true}, {s(2), true}}},
        {-1.0, s(4), {{s(3), false}, {s(4), false}}},
        {0.0, s(6), {{s(6), false}}},                   // no change of truth
        {5.0, s(8), {{at(6, 1), true}, {s(8), true}}},  // one nanosecond after the sample at the threshold
    };
    AtomicPredicate<bool> as_bool(predicate::GreaterThan{intern_name("x"), 0.0}, true);
    // With threshold 0 the robustness equals the sample value, which is why expected_number reuses
    // in.value.
    AtomicPredicate<double> as_number(predicate::GreaterThan{intern_name("x"), 0.0}, true);
    for (const Input& in : inputs) {
        SCOPED_TRACE(testing::Message() << "x = " << in.value << " at " << debug_duration(in.t));
        EXPECT_EQ(feed(as_bool, sample("x", in.value, in.t)), in.expected);
        // The f64 form makes the same outputs, each carrying the new sample's robustness.
        std::vector<Timed<double>> expected_number;
        for (const auto& e : in.expected) expected_number.push_back({e.t, in.value});
        EXPECT_EQ(feed(as_number, sample("x", in.value, in.t)), expected_number);
    }
    // The last sample, 5 at 8 s, is not at the threshold.
    EXPECT_TRUE(as_bool.last_at_threshold() == false && as_bool.last_time() == s(8));
}

TEST(AtomicPredicate, LinearMakesNoCrossingWhereNoInstantLiesStrictlyBetween) {
    struct Case {
        const char* what;
        double y0;
        Duration t0;
        double y1;
        Duration t1;
        std::vector<Timed<bool>> second;
    };
    // Second case: a crossing at 1 ns plus one nanosecond is 2 ns, the new sample's own time, so
    // only that output is made. With the sample at 4 ns the crossing is at 2 ns and the extra
    // output falls at 3 ns.
    const Case cases[] = {
        {"the crossing lands on the new sample", 1.0, s(0), 0.0, s(2), {{s(2), false}}},
        {"the rise plus one nanosecond is the new sample", -1.0, ns(0), 1.0, ns(2), {{ns(2), true}}},
        {"the rise plus one nanosecond is before it", -1.0, ns(0), 1.0, ns(4), {{ns(3), true}, {ns(4), true}}},
        {"a NaN before gives no line", kNaN, s(0), 1.0, s(2), {{s(2), true}}},
        {"a NaN after gives no line", 1.0, s(0), kNaN, s(2), {{s(2), false}}},
        {"one nanosecond after a sample at the threshold is the new sample", 0.0, ns(5), 1.0, ns(6), {{ns(6), true}}},
        {"after a sample at the threshold that stays false", 0.0, s(5), -1.0, s(6), {{s(6), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a fresh node, so only the second step's outputs are compared.
        AtomicPredicate<bool> node(predicate::GreaterThan{intern_name("x"), 0.0}, true);
        feed(node, sample("x", c.y0, c.t0));
        EXPECT_EQ(feed(node, sample("x", c.y1, c.t1)), c.second);
    }
}

TEST(AtomicPredicate, LinearCrossingOfLessThanFallsAtTheCrossingItself) {
    AtomicPredicate<bool> node(predicate::LessThan{intern_name("x"), 2.0}, true);
    feed(node, sample("x", 1.0, s(10)));
    // Rising through 2 between 10 s and 14 s: false from the crossing at 11 s on.
    EXPECT_EQ(feed(node, sample("x", 5.0, s(14))), (std::vector<Timed<bool>>{{s(11), false}, {s(14), false}}));
    // Back below: true one nanosecond after the crossing at 15 s.
    EXPECT_EQ(feed(node, sample("x", -1.0, s(16))), (std::vector<Timed<bool>>{{at(15, 1), true}, {s(16), true}}));
}

TEST(AtomicPredicate, ResetForgetsThePreviousSample) {
    AtomicPredicate<bool> node(predicate::GreaterThan{intern_name("x"), 0.0}, true);
    feed(node, sample("x", 0.0, s(1)));
    ASSERT_TRUE(node.last_at_threshold());
    // Reset clears the time and the threshold flag but keeps the interpolation setting, as the
    // checks below show.
    node.reset();
    EXPECT_FALSE(node.last_time());
    EXPECT_FALSE(node.last_at_threshold());
    EXPECT_TRUE(node.linear());
    // The first step after the reset makes no crossing.
    EXPECT_EQ(feed(node, sample("x", 1.0, s(3))), (std::vector<Timed<bool>>{{s(3), true}}));
    // From 1 at 3 s to -1 at 5 s the line crosses 0 at 4 s, where false starts.
    EXPECT_EQ(feed(node, sample("x", -1.0, s(5))), (std::vector<Timed<bool>>{{s(4), false}, {s(5), false}}));
}

// The crossing counts only if it lies strictly between t0 and t1. Example: from 0 at 10 s to 4 at
// 20 s, threshold 1 is a quarter of the rise, so 10 s + 2.5 s = 12.5 s.
TEST(LinearCrossingTime, InstantsStrictlyBetweenTheSamples) {
    struct Case {
        Duration t0, t1;
        double y0, y1, th;
        std::optional<Duration> expected;
    };
    const Case cases[] = {
        {s(0), s(2), -1.0, 1.0, 0.0, s(1)},
        {s(10), s(20), 0.0, 4.0, 1.0, at(12, 500'000'000)},
        {s(0), s(2), 1.0, -1.0, 0.0, s(1)},            // falling lines too
        {s(2), s(0), -1.0, 1.0, 0.0, std::nullopt},    // t1 before t0
        {s(0), s(2), 1.0, 1.0, 1.0, std::nullopt},     // flat: 0 / 0
        {s(0), s(2), 1.0, 1.0, 0.0, std::nullopt},     // flat: never reaches
        {s(0), s(2), 0.0, 1.0, 0.0, std::nullopt},     // at t0 itself
        {s(0), s(2), 0.0, 1.0, 1.0, std::nullopt},     // at t1 itself
        {s(0), s(2), 0.0, 1.0, 5.0, std::nullopt},     // beyond t1: clamped to t1
        {s(0), s(2), 0.0, 1.0, -5.0, std::nullopt},    // before t0: clamped to t0
        {s(0), s(2), kNaN, 1.0, 0.0, std::nullopt},
        {s(0), s(2), 0.0, kInf, 1.0, std::nullopt},    // 1 / inf is 0: clamped to t0
        // Offsets of exactly half a nanosecond round to the even neighbour.
        {s(0), s(1), 0.0, 1024.0, 1.0, ns(976'562)},
        {s(0), s(1), 0.0, 1024.0, 3.0, ns(2'929'688)},
        // The whole span of Duration: an offset of 2^64 seconds gives none.
        {Duration::zero(), Duration::max(), 0.0, 1.0, 1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << debug_duration(c.t0) << " " << debug_duration(c.t1) << " y " << c.y0
                                        << " to " << c.y1 << " th " << c.th);
        EXPECT_EQ(linear_crossing_time(c.t0, c.t1, c.y0, c.y1, c.th), c.expected);
    }
}

TEST(NextInstantBefore, OneNanosecondLaterIfThatIsBeforeTheBound) {
    // The first argument is the bound and the second the instant: 3 s + 1 ns lies before 5 s.
    EXPECT_EQ(next_instant_before(s(5), s(3)), at(3, 1));
    EXPECT_EQ(next_instant_before(at(3, 1), s(3)), std::nullopt);
    EXPECT_EQ(next_instant_before(s(3), s(3)), std::nullopt);
    EXPECT_EQ(next_instant_before(Duration::max(), at(UINT64_MAX, 999'999'998)), std::nullopt);
    // 0.999999999 s plus 1 ns carries over to exactly 1 s.
    EXPECT_EQ(next_instant_before(s(2), at(0, 999'999'999)), s(1));  // carries into the seconds
    // Adding one nanosecond to the maximum Duration aborts rather than wrapping.
    EXPECT_EQ(abort_text([] { next_instant_before(Duration::max(), Duration::max()); }),
              "overflow when adding durations");
}

// --- Variables ----------------------------------------------------------------

TEST(AtomicPredicate, ReadsTheVariableAtEveryEvaluation) {
    VariablesContext variables = new_variables_context();
    variables.set("limit", 1.0);
    // The comparison is made without interpolation: 2 against a limit of 1 gives robustness 1, and
    // against 3 gives -1.
    AtomicPredicate<double> node(predicate::GreaterThanVar{intern_name("x"), intern_name("limit"), variables}, false);
    EXPECT_EQ(feed(node, sample("x", 2.0, s(1))), (std::vector<Timed<double>>{{s(1), 1.0}}));
    variables.set("limit", 3.0);
    EXPECT_EQ(feed(node, sample("x", 2.0, s(2))), (std::vector<Timed<double>>{{s(2), -1.0}}));
    // Steps of other signals need no variable.
    variables.remove("limit");
    // A step of signal y is ignored before any lookup, so the removed variable causes no abort.
    EXPECT_TRUE(feed(node, sample("y", 2.0, s(3))).empty());
}

TEST(AtomicPredicate, AMissingVariableAbortsAndLeavesTheRecordAsItWas) {
    VariablesContext variables = new_variables_context();
    variables.set("limit", 0.0);
    AtomicPredicate<bool> node(predicate::LessThanVar{intern_name("speed"), intern_name("limit"), variables}, true);
    feed(node, sample("speed", -1.0, s(0)));

    variables.remove("limit");
    std::vector<Step<bool>> out;
    // A marker output already in the vector shows that the failed update appends nothing.
    out.push_back(output_step(true, s(99)));
    EXPECT_EQ(abort_text([&] { node.update(sample("speed", 5.0, s(2)), out); }),
              "Variable 'limit' not found in context");
    EXPECT_EQ(out.size(), 1u);  // nothing of the step was output
    EXPECT_EQ(node.last_time(), s(0));
    EXPECT_EQ(node.last_value(), -1.0);
    EXPECT_FALSE(node.last_at_threshold());

    // The next step interpolates from the sample before the abort.
    variables.set("limit", 0.0);
    // The record still holds -1 at 0 s, so the line to 1 at 4 s crosses 0 at 2 s, and x < 0 is
    // false from the crossing on.
    EXPECT_EQ(feed(node, sample("speed", 1.0, s(4))), (std::vector<Timed<bool>>{{s(2), false}, {s(4), false}}));
}

TEST(AtomicPredicate, ClonesShareTheVariablesButNotTheInterpolationState) {
    VariablesContext variables = new_variables_context();
    variables.set("v", 0.0);
    auto original = std::make_unique<AtomicPredicate<bool>>(
        predicate::GreaterThanVar{intern_name("x"), intern_name("v"), variables}, true);
    // The count is the context itself plus the node's hold; the clone adds a third, and destroying
    // both returns it to 1.
    EXPECT_EQ(variables.holder_count(), 2u);
    feed(*original, sample("x", -1.0, s(0)));
    std::unique_ptr<Operator<bool>> copy = original->clone_box();
    EXPECT_EQ(variables.holder_count(), 3u);

    // The copy starts from the original's sample (-1 at 0 s), so it crosses at 1 s and is true
    // from 1 s + 1 ns.
    EXPECT_EQ(feed(*copy, sample("x", 1.0, s(2))), (std::vector<Timed<bool>>{{at(1, 1), true}, {s(2), true}}));
    EXPECT_EQ(original->last_time(), s(0));
    // The original goes on from its own previous sample.
    EXPECT_EQ(feed(*original, sample("x", 3.0, s(4))), (std::vector<Timed<bool>>{{at(1, 1), true}, {s(4), true}}));
    variables.set("v", 10.0);  // one context: both see the new value
    // With v now 10, the copy's previous value 1 and its new value 3 both lie below it, so there
    // is no crossing, only false at 6 s.
    EXPECT_EQ(feed(*copy, sample("x", 3.0, s(6))), (std::vector<Timed<bool>>{{s(6), false}}));

    copy.reset();
    original.reset();
    EXPECT_EQ(variables.holder_count(), 1u);
}

// --- The other operations --------------------------------------------------

TEST(AtomicPredicate, TextsSignalsAndFixedFigures) {
    VariablesContext variables = new_variables_context();
    const InternedName speed = intern_name("speed");
    const InternedName limit = intern_name("limit");
    struct Case {
        PredicateKind kind;
        const char* text;
        std::vector<std::string> signals;
    };
    // Constant thresholds print without a trailing ".0", and 1e20 is written out in full digits.
    // Variables print with a leading "$", and the constants name no signal.
    const Case cases[] = {
        {predicate::LessThan{speed, 0.5}, "speed < 0.5", {"speed"}},
        {predicate::GreaterThan{speed, -3.0}, "speed > -3", {"speed"}},
        {predicate::GreaterThan{speed, 1e20}, "speed > 100000000000000000000", {"speed"}},
        {predicate::LessThanVar{speed, limit, variables}, "speed < $limit", {"speed"}},
        {predicate::GreaterThanVar{speed, limit, variables}, "speed > $limit", {"speed"}},
        {predicate::True{}, "True", {}},
        {predicate::False{}, "False", {}},
    };
    for (const Case& c : cases) {
        AtomicPredicate<RobustnessInterval> node(c.kind, true);
        std::string text;
        node.fmt(text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(sorted_names(node.get_signal_identifiers()), c.signals) << c.text;
        // A leaf looks at no other time, so its depth and both decision delays are zero, and its
        // memory estimate is a fixed figure.
        EXPECT_EQ(node.get_temporal_depth(), Duration::zero());
        EXPECT_EQ(node.decision_delays(), (std::pair<Duration, Duration>{}));
        EXPECT_EQ(node.memory_estimate(), MemoryFigures::kAtomicPredicate);
    }
}

}  // namespace
}  // namespace wexla
