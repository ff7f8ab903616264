/*
 * Tests the delayed binary And/Or operator, which caches each child's outputs and returns a
 * combined value only at times up to which both children have reported. Hand-checked cases drive
 * nodes through `feed` and inspect `record()`: the per-child caches, the latest and settled marks,
 * and `last_emitted`. Routing tests check that once `get_signal_identifiers` has run, each child
 * receives only steps for the signals its subtree reads. A randomized cross-check builds node
 * trees from `Shape` formulas and compares every output with a brute-force `reference`, and it
 * also bounds how much the caches keep. Lifecycle tests cover reset, clone_box and memory over
 * long streams.
 */
#include "operators/and_or/binary_operator.hpp"
#include "operators/memory_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/feed.hpp"
#include "operators/not_operator.hpp"
#include "operators/routing_set.hpp"
#include "operators/same_value.hpp"
#include "operators/test_nodes.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

// Sample value used to show NaN dropping out of the result: with one operand NaN, the combined
// value is the other operand's value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shorthands so that timestamps read as s(2) or ms(3500).
Duration s(std::uint64_t secs) { return Duration::from_secs(secs); }
Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

// Every operator tested here uses Delayed mode, so the alias leaves only the value type and the
// kind to vary.
template <typename T, BinaryKind K>
using Delayed = BinaryOperator<T, K, EvaluationMode::Delayed>;
constexpr BinaryKind kAnd = BinaryKind::And;
constexpr BinaryKind kOr = BinaryKind::Or;
using I = RobustnessInterval;

// --- Hand-checked cases -------------------------------------------------------

TEST(BinaryDelayed, WaitsUntilBothChildrenHaveReported) {
    Delayed<bool, kAnd> node(gt<bool>("x", 0.0), gt<bool>("y", 0.0));
    // Collects the signal names, which turns on per-child routing (before this call every child
    // sees every step, as BinaryRouting shows).
    node.get_signal_identifiers();
    EXPECT_TRUE(feed(node, sample("x", 1.0, s(1))).empty());  // the right child has not reported
    // At 1 s the right operand has no sample; 2 s is later than what the left child reported.
    EXPECT_TRUE(feed(node, sample("y", 1.0, s(2))).empty());
    // Now the left has reported up to 3 s and the right up to 2 s, so outputs are known only up to
    // 2 s. At 2 s, x = 1 (from 1 s) and y = 1 are both above 0, giving one true at 2 s and nothing
    // yet at 3 s.
    EXPECT_EQ(feed(node, sample("x", 2.0, s(3))), (std::vector<Timed<bool>>{{s(2), true}}));
    // Later outputs must be later than this time, which is why a child output at or before it is
    // not cached.
    EXPECT_EQ(node.record().last_emitted, s(2));
}

TEST(BinaryDelayed, CombinesPerValueTypeWithNaNDroppingOut) {
    Delayed<double, kAnd> conj(gt<double>("x", 0.0), gt<double>("y", 0.0));
    Delayed<double, kOr> disj(gt<double>("x", 0.0), gt<double>("y", 0.0));
    Delayed<I, kOr> interval(lt<I>("x", 0.0), gt<I>("y", 0.0));
    Delayed<bool, kOr> truth(lt<bool>("x", 0.0), gt<bool>("y", 0.0));
    // Both double nodes first get x = NaN at 1 s, so their left operand holds NaN at 1 s.
    for (Operator<double>* node : {static_cast<Operator<double>*>(&conj), static_cast<Operator<double>*>(&disj)}) {
        node->get_signal_identifiers();
        feed(*node, sample("x", kNaN, s(1)));
    }
    // Samples of both children at one timestamp give one output.
    EXPECT_EQ(feed(conj, sample("y", 0.5, s(1))), (std::vector<Timed<double>>{{s(1), 0.5}}));
    // The Or likewise returns the right operand's -2, so NaN drops out for both kinds.
    EXPECT_EQ(feed(disj, sample("y", -2.0, s(1))), (std::vector<Timed<double>>{{s(1), -2.0}}));

    interval.get_signal_identifiers();
    feed(interval, sample("x", 3.0, s(1)));
    // x < 0 at x = 3 gives [-3, -3] and y > 0 at y = 1 gives [1, 1]; the Or returns [1, 1].
    EXPECT_EQ(feed(interval, sample("y", 1.0, s(1))), (std::vector<Timed<I>>{{s(1), {1.0, 1.0}}}));
    truth.get_signal_identifiers();
    feed(truth, sample("y", 1.0, s(4)));
    EXPECT_EQ(feed(truth, sample("x", 1.0, s(5))), (std::vector<Timed<bool>>{}));  // 4 s is before x's first sample
    // The right now reaches 6 s and the left 5 s, so the output is known up to 5 s. At 5 s, x = 1
    // makes x < 0 false, but y = 1 from 4 s makes y > 0 true, so the Or is true. The 4 s time is
    // skipped because x has no value there yet.
    EXPECT_EQ(feed(truth, sample("y", -1.0, s(6))), (std::vector<Timed<bool>>{{s(5), true}}));
}

// Children that report out of order: an output not later than the last
// emitted time is not cached (it would have changed the value held after
// it), and a later one is inserted at its place and walked.
TEST(BinaryDelayed, OutOfOrderChildOutputs) {
    using Reply = ScriptedNode<bool>::Reply;
    // Each feed takes the next reply from each scripted child, whatever step is passed.
    auto left = std::make_unique<ScriptedNode<bool>>(std::deque<Reply>{
        {{s(1), true}, {s(2), true}},
        {{s(2), false}, {s(4), true}},
        {{ms(3500), false}},
    });
    auto right = std::make_unique<ScriptedNode<bool>>(std::deque<Reply>{
        {{s(2), true}},
        {{s(3), true}},
        {{s(5), true}},
    });
    Delayed<bool, kAnd> node(std::move(left), std::move(right));
    const Step<double> step = sample("x", 0.0, s(0));

    // First replies: left true at 1 s and 2 s, right true at 2 s. Outputs are known up to min(2,
    // 2) = 2 s, and 1 s is skipped because the right has no value there.
    EXPECT_EQ(feed(node, step), (std::vector<Timed<bool>>{{s(2), true}}));
    // The left false at 2 s is dropped: the true cached there holds on at 3 s.
    EXPECT_EQ(feed(node, step), (std::vector<Timed<bool>>{{s(3), true}}));
    // The left false at 3.5 s is earlier than the left's latest, 4 s, but
    // later than anything returned: it is inserted and walked.
    EXPECT_EQ(feed(node, step), (std::vector<Timed<bool>>{{ms(3500), false}, {s(4), true}}));
    EXPECT_EQ(node.record().left.marks.latest, s(4));  // an earlier last output does not lower the mark
    EXPECT_EQ(node.record().last_emitted, s(4));
    // With no depth, pruning leaves only the sample that holds at the known time, 4 s.
    EXPECT_EQ(cached(node.record().left.cache), (std::vector<Timed<bool>>{{s(4), true}}));
}

TEST(BinaryDelayed, SettledMarksSeeEveryChildOutput) {
    using Reply = ScriptedNode<I>::Reply;
    auto left = std::make_unique<ScriptedNode<I>>(std::deque<Reply>{{{s(1), {0.0, 2.0}}, {s(2), {1.0, 1.0}}}});
    auto right = std::make_unique<ScriptedNode<I>>(std::deque<Reply>{
        {{s(1), {3.0, 3.0}}, {s(2), {0.0, 5.0}}},
        {{ms(1500), {2.0, 2.0}}},  // before the last emitted time: not cached
    });
    Delayed<I, kAnd> node(std::move(left), std::move(right));
    const Step<double> step = sample("x", 0.0, s(0));
    // At 1 s, [0,2] ∧ [3,3] gives [0,2]; at 2 s, [1,1] ∧ [0,5] gives [0,1].
    EXPECT_EQ(feed(node, step), (std::vector<Timed<I>>{{s(1), {0.0, 2.0}}, {s(2), {0.0, 1.0}}}));
    EXPECT_EQ(node.record().left.marks.settled, s(2));
    EXPECT_EQ(node.record().right.marks.settled, s(1));
    EXPECT_TRUE(feed(node, step).empty());
    // The 1.5 s output was not cached, yet the right settled mark still moved to it: marks follow
    // every child output.
    EXPECT_EQ(node.record().right.marks.settled, ms(1500));
    // The cache still ends with the 2 s sample, since the 1.5 s one was not inserted.
    EXPECT_EQ(node.record().right.cache.back().timestamp, s(2));
}

// What one call leaves in the caches: the last `depth` of each and the sample
// holding at both_known_until - depth, with everything after it.
TEST(BinaryDelayed, PruningKeepsTheLastDepthAndTheSampleHoldingAtProtect) {
    using Reply = ScriptedNode<double>::Reply;
    // Builds one reply with a sample each second from `from` to `to` inclusive, each valued at its
    // own time.
    auto every_second = [](std::uint64_t from, std::uint64_t to) {
        Reply r;
        for (std::uint64_t t = from; t <= to; ++t) r.push_back({s(t), static_cast<double>(t)});
        return r;
    };
    // Lists the cache's timestamps in whole seconds, in iteration order.
    auto times = [](const RingBuffer<double>& cache) {
        std::vector<std::uint64_t> out;
        for (const Step<double>& st : cache) out.push_back(st.timestamp.secs);
        return out;
    };
    struct Case {
        const char* what;
        Reply left, right;
        Duration depth;
        std::vector<std::uint64_t> left_kept, right_kept;
    };
    // Worked traces with depth 2: when both children reach 10 s, protect = 8 s, so 8 to 10 are
    // kept. When the right stops at 4 s, the known time is 4 and protect = 2 s, so the left keeps
    // 2 onward while the right keeps 2 to 4 (its last 2 s). With left samples at 1, 5 and 10 s,
    // the one holding at 8 s is the 5 s sample. A depth of 5 against a known time of 3 saturates
    // protect at 0. A silent child gives no known time, so nothing is pruned.
    const Case cases[] = {
        {"no depth", every_second(1, 10), every_second(1, 10), s(0), {10}, {10}},
        {"depth 2", every_second(1, 10), every_second(1, 10), s(2), {8, 9, 10}, {8, 9, 10}},
        {"a lagging right child", every_second(1, 10), every_second(1, 4), s(2), {2, 3, 4, 5, 6, 7, 8, 9, 10}, {2, 3, 4}},
        {"a sample holding across protect", {{s(1), 1.0}, {s(5), 5.0}, {s(10), 10.0}}, every_second(1, 10), s(2),
         {5, 10}, {8, 9, 10}},
        {"depth beyond both_known_until", every_second(1, 10), every_second(1, 3), s(5),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3}},
        {"one child silent", every_second(1, 10), {}, s(0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the left child claims a depth; the node takes the larger of its children's depths,
        // as TextsDepthAndDecisionDelays checks.
        Delayed<double, kOr> node(
            std::make_unique<ScriptedNode<double>>(std::deque<Reply>{c.left}, NameSet{}, c.depth),
            std::make_unique<ScriptedNode<double>>(std::deque<Reply>{c.right}, NameSet{}, Duration::zero()));
        // One call is enough, since each scripted child has a single reply.
        feed(node, sample("x", 0.0, s(0)));
        EXPECT_EQ(times(node.record().left.cache), c.left_kept);
        EXPECT_EQ(times(node.record().right.cache), c.right_kept);
    }
}

// --- Routing ----------------------------------------------------------------

TEST(BinaryRouting, AChildSeesOnlyTheStepsOfSignalsItsSubtreeReads) {
    // Each probe appends every step it receives to its log.
    StepLog x_log = new_step_log(), y_log = new_step_log(), true_log = new_step_log();
    // The inner Or pairs y > 0 with a constant True that reads no signal, so its name set is
    // empty.
    auto inner = std::make_unique<Delayed<bool, kOr>>(
        std::make_unique<ProbeNode<bool>>(gt<bool>("y", 0.0), y_log),
        std::make_unique<ProbeNode<bool>>(std::make_unique<AtomicPredicate<bool>>(predicate::True{}, false), true_log));
    Delayed<bool, kAnd> node(std::make_unique<ProbeNode<bool>>(gt<bool>("x", 0.0), x_log), std::move(inner));

    // Before the names are collected every child is called for every step.
    feed(node, sample("w", 1.0, s(1)));
    EXPECT_EQ(x_log->size(), 1u);
    EXPECT_EQ(y_log->size(), 1u);
    EXPECT_EQ(true_log->size(), 1u);

    // The root reports the union x, y; the left routes only x, and the right routes y, since True
    // adds no name.
    EXPECT_EQ(sorted_names(node.get_signal_identifiers()), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(sorted_names(node.record().left.signals.names()), (std::vector<std::string>{"x"}));
    EXPECT_EQ(sorted_names(node.record().right.signals.names()), (std::vector<std::string>{"y"}));
    x_log->clear();
    y_log->clear();
    true_log->clear();

    // The same text stored elsewhere routes like the interned name.
    const InternedName y_elsewhere = InternedName::from_static("y");
    // The steps for w and z are read by no leaf and should reach no probe.
    const Step<double> steps[] = {
        sample("x", 1.0, s(2)), sample("w", 1.0, s(3)), sample("y", 1.0, s(4)),
        {y_elsewhere, 1.0, s(5)}, sample("x", 1.0, s(6)), sample("z", 1.0, s(7)),
    };
    for (const Step<double>& st : steps) feed(node, st);
    auto times = [](const StepLog& log) {
        std::vector<Duration> out;
        for (const Step<double>& st : *log) out.push_back(st.timestamp);
        return out;
    };
    // x's probe sees only the two x steps.
    EXPECT_EQ(times(x_log), (std::vector<Duration>{s(2), s(6)}));
    // Both y steps reach y's probe, including the one whose name was made with from_static.
    EXPECT_EQ(times(y_log), (std::vector<Duration>{s(4), s(5)}));
    // True's empty set routes every step that reaches the Or: only y's.
    EXPECT_EQ(times(true_log), (std::vector<Duration>{s(4), s(5)}));
}

// A RoutingSet answers whether a name is in any set added to it, and an empty set routes every
// name.
TEST(BinaryRouting, TheRememberedAnswerFollowsTheSet) {
    RoutingSet set;
    EXPECT_TRUE(set.routes(intern_name("x")));  // empty: everything
    NameSet y;
    y.insert(intern_name("y"));
    set.add(y);
    EXPECT_FALSE(set.routes(intern_name("x")));
    // Asked twice, so that the second answer may come from the remembered one and must still
    // agree.
    EXPECT_FALSE(set.routes(intern_name("x")));
    NameSet x;
    x.insert(intern_name("x"));
    set.add(x);  // the name just routed away is routed now
    EXPECT_TRUE(set.routes(intern_name("x")));
    // A name built with from_static matches the interned "y" by its text.
    EXPECT_TRUE(set.routes(InternedName::from_static("y")));
    // Two texts that start at the same byte are still two texts.
    constexpr std::string_view xy = "xy";
    // "xy" is a different text from "x", even though both start with the same byte.
    EXPECT_FALSE(set.routes(InternedName::from_static(xy)));
    EXPECT_TRUE(set.routes(InternedName::from_static(xy.substr(0, 1))));
}

// --- Cross-check against a brute-force reference -------------------------------

// A formula over comparisons, Not, And and Or, from which both the node tree
// and the reference are made.
struct Shape {
    // A leaf uses `signal` and `th`; Not has one operand, while And and Or have two.
    enum class Op { Gt, Lt, Not, And, Or } op;
    const char* signal = nullptr;
    double th = 0.0;
    std::vector<Shape> operands;
};
Shape leaf_gt(const char* signal, double th) { return {Shape::Op::Gt, signal, th, {}}; }
Shape leaf_lt(const char* signal, double th) { return {Shape::Op::Lt, signal, th, {}}; }
Shape negation(Shape a) { return {Shape::Op::Not, nullptr, 0.0, {std::move(a)}}; }
Shape both(Shape a, Shape b) { return {Shape::Op::And, nullptr, 0.0, {std::move(a), std::move(b)}}; }
Shape either(Shape a, Shape b) { return {Shape::Op::Or, nullptr, 0.0, {std::move(a), std::move(b)}}; }

using RawSamples = std::map<std::string, std::vector<std::pair<Duration, double>>>;

// Each leaf is wrapped in a probe that claims a depth of its own, which
// changes only how far back the parents prune.
template <typename T>
std::unique_ptr<Operator<T>> build(const Shape& shape, std::mt19937& rng) {
    // rng is consumed in tree order, so the same seed always builds the same tree.
    switch (shape.op) {
        case Shape::Op::Gt:
        case Shape::Op::Lt: {
            std::unique_ptr<Operator<T>> leaf =
                shape.op == Shape::Op::Gt ? gt<T>(shape.signal, shape.th) : lt<T>(shape.signal, shape.th);
            // Leaf depth is 0, 1 or 2 s, chosen at random; the probe keeps no log.
            return std::make_unique<ProbeNode<T>>(std::move(leaf), nullptr, s(rng() % 3));
        }
        case Shape::Op::Not:
            return std::make_unique<NotOperator<T>>(build<T>(shape.operands[0], rng));
        case Shape::Op::And:
            return std::make_unique<Delayed<T, kAnd>>(build<T>(shape.operands[0], rng), build<T>(shape.operands[1], rng));
        case Shape::Op::Or:
            return std::make_unique<Delayed<T, kOr>>(build<T>(shape.operands[0], rng), build<T>(shape.operands[1], rng));
    }
    // Reached only for an op value outside the enum.
    return nullptr;
}

// A bool tree gets the truth; a double tree gets the robustness; an interval tree gets the point
// interval [r, r].
template <typename T>
T leaf_value(bool truth, double robustness) {
    if constexpr (std::is_same_v<T, bool>) {
        return truth;
    } else if constexpr (std::is_same_v<T, double>) {
        return robustness;
    } else {
        return I{robustness, robustness};
    }
}

// Everything a node has returned so far, from the raw samples alone: a leaf
// reports every sample; a binary node reports every time at which either
// operand reported, up to the earlier of their last reports, at which both
// operands hold a value (the last report at or before the time).
template <typename T>
std::vector<Timed<T>> reference(const Shape& shape, const RawSamples& raw) {
    std::vector<Timed<T>> out;
    switch (shape.op) {
        case Shape::Op::Gt:
        case Shape::Op::Lt: {
            auto found = raw.find(shape.signal);
            if (found == raw.end()) return out;
            // Robustness is x - th for Gt and th - x for Lt. A NaN sample makes both comparisons
            // false and the robustness NaN.
            for (auto [t, x] : found->second) {
                const bool greater = shape.op == Shape::Op::Gt;
                out.push_back({t, leaf_value<T>(greater ? x > shape.th : x < shape.th,
                                                greater ? x - shape.th : shape.th - x)});
            }
            return out;
        }
        case Shape::Op::Not:
            for (auto [t, v] : reference<T>(shape.operands[0], raw)) out.push_back({t, OutputValue<T>::negate(v)});
            return out;
        case Shape::Op::And:
        case Shape::Op::Or: {
            const auto l = reference<T>(shape.operands[0], raw);
            const auto r = reference<T>(shape.operands[1], raw);
            // If either operand has never reported, no time is known for both.
            if (l.empty() || r.empty()) return out;
            const Duration known = std::min(l.back().t, r.back().t);
            std::vector<Duration> times;
            for (const auto& e : l) times.push_back(e.t);
            for (const auto& e : r) times.push_back(e.t);
            std::sort(times.begin(), times.end());
            times.erase(std::unique(times.begin(), times.end()), times.end());
            // Scans the whole stream for the last value at or before t, or null if there is none.
            auto held = [](const std::vector<Timed<T>>& stream, Duration t) -> const T* {
                const T* value = nullptr;
                for (const auto& e : stream) {
                    if (e.t <= t) value = &e.value;
                }
                return value;
            };
            for (Duration t : times) {
                // The times are sorted, so everything after the first time past `known` is past it
                // too. For example, with l at 1 and 3 s and r at 2 s: known = 2, 1 s is skipped (r
                // has no value), 2 s is output, and 3 s stops the loop.
                if (t > known) break;
                const T* lv = held(l, t);
                const T* rv = held(r, t);
                if (lv == nullptr || rv == nullptr) continue;
                out.push_back({t, shape.op == Shape::Op::And ? OutputValue<T>::conjoin(*lv, *rv)
                                                             : OutputValue<T>::disjoin(*lv, *rv)});
            }
            return out;
        }
    }
    return out;
}

// Random streams of x, y, z and the unread w: per signal strictly increasing
// times, arriving in any order across signals; values at and around the
// thresholds, and NaN.
std::vector<Step<double>> random_stream(std::mt19937& rng, std::size_t length) {
    // The first time for each signal is 0 to 2 s in 0.5 s steps, and each later time adds 0.5 to 2
    // s. Times therefore rise strictly per signal but may fall between signals.
    const char* signals[] = {"x", "y", "z", "w"};
    const double values[] = {-1.0, 0.0, 0.5, 1.0, 2.0, kNaN};
    std::map<std::string, Duration> last;
    std::vector<Step<double>> steps;
    for (std::size_t i = 0; i < length; ++i) {
        const char* signal = signals[rng() % 4];
        auto found = last.find(signal);
        const Duration t = found == last.end() ? ms(500 * (rng() % 5)) : found->second + ms(500 * (1 + rng() % 4));
        last[signal] = t;
        steps.push_back(sample(signal, values[rng() % 6], t));
    }
    return steps;
}

// Counts cache entries strictly before `cut`.
template <typename T>
std::size_t samples_older_than(const RingBuffer<T>& cache, Duration cut) {
    std::size_t n = 0;
    for (const Step<T>& st : cache) n += st.timestamp < cut ? 1 : 0;
    return n;
}

// Every shape has an And or Or at its root, which the cast in cross_check relies on.
const Shape kShapes[] = {
    both(leaf_gt("x", 0.5), leaf_lt("y", 0.5)),
    either(leaf_gt("x", 0.5), leaf_lt("y", 0.5)),
    both(leaf_gt("x", 0.5), either(leaf_lt("y", 0.5), negation(leaf_gt("z", 0.0)))),
    either(negation(both(leaf_gt("z", 1.0), leaf_gt("x", 0.0))), both(leaf_lt("y", 1.0), leaf_gt("x", 0.5))),
};

template <typename T>
void cross_check(std::uint32_t seed) {
    // One generator builds both the trees and the streams, so the seed fixes the whole run.
    std::mt19937 rng(seed);
    for (const Shape& shape : kShapes) {
        for (int round = 0; round < 40; ++round) {
            std::unique_ptr<Operator<T>> root = build<T>(shape, rng);
            root->get_signal_identifiers();
            RawSamples raw;
            std::vector<Step<T>> returned;
            // After every step, all the outputs so far must equal the reference recomputed from
            // every raw sample. So outputs arrive in time order and none is repeated or withdrawn.
            for (const Step<double>& step : random_stream(rng, 40)) {
                // Raw samples are keyed by the name's text, as the reference looks leaves up by
                // text.
                raw[std::string(step.signal.view())].push_back({step.timestamp, step.value});
                root->update(step, returned);
                const std::vector<Timed<T>> expected = reference<T>(shape, raw);
                ASSERT_EQ(timed(returned), expected) << "seed " << seed << " round " << round;

                // Pruning keeps what later calls need and little more: the
                // samples of the last `depth` of time and the one holding at
                // both_known_until - depth, with everything after it.
                const BinaryRecord<T>& record = shape.op == Shape::Op::And
                                                    ? dynamic_cast<const Delayed<T, kAnd>&>(*root).record()
                                                    : dynamic_cast<const Delayed<T, kOr>&>(*root).record();
                // Without a time both children know, nothing has been pruned, so nothing is
                // checked.
                if (const auto known = both_known_until(record.left.marks, record.right.marks)) {
                    // Saturating subtraction makes protect stop at zero when the depth exceeds the
                    // known time.
                    const Duration protect = saturating_sub(*known, record.depth);
                    for (const RingBuffer<T>* cache : {&record.left.cache, &record.right.cache}) {
                        if (cache->empty()) continue;
                        const Duration recent = saturating_sub(cache->back().timestamp, record.depth);
                        // Only the one sample holding at the cut may lie before it.
                        ASSERT_LE(samples_older_than(*cache, std::min(protect, recent)), 1u);
                    }
                }
            }
        }
    }
}

TEST(BinaryDelayed, AgreesWithABruteForceReferenceOverBool) { cross_check<bool>(1); }
TEST(BinaryDelayed, AgreesWithABruteForceReferenceOverNumbers) { cross_check<double>(2); }
TEST(BinaryDelayed, AgreesWithABruteForceReferenceOverIntervals) { cross_check<I>(3); }

// --- Lifecycle ----------------------------------------------------------------

std::vector<Timed<double>> run_all(Operator<double>& node, const std::vector<Step<double>>& steps) {
    // Feeds every step into one output vector and returns it as (time, value) pairs.
    std::vector<Step<double>> out;
    for (const Step<double>& st : steps) node.update(st, out);
    return timed(out);
}

// Builds x > 0.5 ∧ (y < 0.5 ∨ z > 0) with routing already collected.
std::unique_ptr<Operator<double>> nested_node() {
    auto node = std::make_unique<Delayed<double, kAnd>>(
        gt<double>("x", 0.5), std::make_unique<Delayed<double, kOr>>(lt<double>("y", 0.5), gt<double>("z", 0.0)));
    node->get_signal_identifiers();
    return node;
}

TEST(BinaryLifecycle, ResetGivesTheOutputsOfAFreshNodeAndKeepsRoutingAndStorage) {
    std::mt19937 rng(7);
    const std::vector<Step<double>> steps = random_stream(rng, 200);
    std::unique_ptr<Operator<double>> fresh = nested_node();
    // The outputs of a never-used node are the target after reset.
    const auto expected = run_all(*fresh, steps);
    ASSERT_FALSE(expected.empty());

    auto node = std::make_unique<Delayed<double, kAnd>>(
        gt<double>("x", 0.5), std::make_unique<Delayed<double, kOr>>(lt<double>("y", 0.5), gt<double>("z", 0.0)));
    node->get_signal_identifiers();
    run_all(*node, steps);
    const std::size_t estimate = node->memory_estimate();
    node->reset();
    // Reset empties the caches but keeps their capacity, so the estimate is unchanged.
    EXPECT_EQ(node->memory_estimate(), estimate);  // the caches keep their storage
    EXPECT_TRUE(node->record().left.cache.empty() && node->record().right.cache.empty());
    // All the time marks are cleared, along with last_emitted.
    EXPECT_FALSE(node->record().last_emitted || node->record().left.marks.latest || node->record().right.marks.settled);
    // The routing sets collected earlier survive reset, so the names need not be collected again.
    EXPECT_EQ(sorted_names(node->record().right.signals.names()), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(run_all(*node, steps), expected);
}

TEST(BinaryLifecycle, AClonePicksUpWhereTheOriginalWasAndIsIndependentOfIt) {
    std::mt19937 rng(11);
    const std::vector<Step<double>> steps = random_stream(rng, 200);
    const std::vector<Step<double>> first(steps.begin(), steps.begin() + 100);
    const std::vector<Step<double>> rest(steps.begin() + 100, steps.end());
    std::unique_ptr<Operator<double>> whole = nested_node();
    run_all(*whole, first);
    // What an uninterrupted node returns for the second half of the stream.
    const auto expected_rest = run_all(*whole, rest);

    std::unique_ptr<Operator<double>> original = nested_node();
    run_all(*original, first);
    // The clone is taken mid-stream, carrying the original's caches and marks.
    std::unique_ptr<Operator<double>> copy = original->clone_box();
    EXPECT_EQ(copy->memory_estimate(), original->memory_estimate());
    EXPECT_EQ(run_all(*copy, rest), expected_rest);
    // Resetting the copy must leave the original untouched, as its later outputs show.
    copy->reset();  // the original's state is its own
    EXPECT_EQ(run_all(*original, rest), expected_rest);
}

TEST(BinaryLifecycle, CachesStayBoundedOverALongStream) {
    std::unique_ptr<Operator<double>> node = nested_node();
    std::vector<Step<double>> out;
    std::size_t warm = 0;
    for (std::uint64_t i = 0; i < 20000; ++i) {
        // x, y and z take turns, and each triple shares the time 100 * (i / 3) ms, so both sides
        // keep advancing together.
        const char* signal = i % 3 == 0 ? "x" : i % 3 == 1 ? "y" : "z";
        out.clear();
        node->update(sample(signal, static_cast<double>(i % 7) - 3.0, ms(100 * (i / 3))), out);
        // By step 30 the caches have reached their working size; 20000 steps later the estimate
        // must not have grown.
        if (i == 30) warm = node->memory_estimate();
    }
    EXPECT_EQ(node->memory_estimate(), warm);
}

// --- The other operations -----------------------------------------------------

TEST(BinaryOperator, TextsDepthAndDecisionDelays) {
    struct Case {
        std::unique_ptr<Operator<bool>> node;
        const char* text;
    };
    Case cases[] = {
        {std::make_unique<Delayed<bool, kAnd>>(gt<bool>("x", 0.0), lt<bool>("y", 2.0)), "(x > 0) ∧ (y < 2)"},
        {std::make_unique<Delayed<bool, kOr>>(std::make_unique<NotOperator<bool>>(gt<bool>("x", 1.0)), lt<bool>("y", 2.0)),
         "(¬(x > 1)) v (y < 2)"},
    };
    for (const Case& c : cases) {
        std::string text;
        c.node->fmt(text);
        EXPECT_EQ(text, c.text);
        // Trees of comparisons alone have zero depth and zero decision delays.
        EXPECT_EQ(c.node->get_temporal_depth(), Duration::zero());
        EXPECT_EQ(c.node->decision_delays(), (std::pair<Duration, Duration>{}));
    }

    using Reply = ScriptedNode<I>::Reply;
    // Scripted children with depths 3 s and 5 s and decision delays (1, 4) and (2, 3) seconds.
    Delayed<I, kOr> node(std::make_unique<ScriptedNode<I>>(std::deque<Reply>{}, NameSet{}, s(3), std::pair{s(1), s(4)}),
                         std::make_unique<ScriptedNode<I>>(std::deque<Reply>{}, NameSet{}, s(5), std::pair{s(2), s(3)}));
    EXPECT_EQ(node.get_temporal_depth(), s(5));
    // The node takes the larger of each figure: depth 5 s, and delays (max(1,2), max(4,3)) = (2,
    // 4).
    EXPECT_EQ(node.decision_delays(), (std::pair{s(2), s(4)}));
}

// 304 fixed, per cache slot 56 (bool, f64) or 64 (intervals), per name a
// routing set can hold before it grows 17, plus the children.
TEST(BinaryOperator, MemoryEstimate) {
    Delayed<bool, kAnd> truth(gt<bool>("x", 0.0), gt<bool>("y", 0.0));
    Delayed<I, kAnd> interval(gt<I>("x", 0.0), gt<I>("y", 0.0));
    // An empty set holds one name in its single bucket before it rehashes.
    EXPECT_EQ(truth.memory_estimate(), MemoryFigures::kBinaryOperator + MemoryFigures::kPerName * 2 + 2 * MemoryFigures::kAtomicPredicate);
    EXPECT_EQ(interval.memory_estimate(), MemoryFigures::kBinaryOperator + MemoryFigures::kPerName * 2 + 2 * MemoryFigures::kAtomicPredicate);

    truth.get_signal_identifiers();
    interval.get_signal_identifiers();
    // After collecting names, each routing set may have grown beyond one name, so its actual room
    // is read back.
    const std::size_t names = truth.record().left.signals.room() + truth.record().right.signals.room();
    EXPECT_GE(names, 2u);
    EXPECT_EQ(truth.memory_estimate(), MemoryFigures::kBinaryOperator + MemoryFigures::kPerName * names + 2 * MemoryFigures::kAtomicPredicate);

    // The first sample of each side makes room for four.
    for (const char* signal : {"x", "y"}) {
        feed(truth, sample(signal, 1.0, s(1)));
        feed(interval, sample(signal, 1.0, s(1)));
    }
    // Four slots per side gives eight cached steps in the estimate.
    EXPECT_EQ(truth.record().left.cache.capacity(), 4u);
    EXPECT_EQ(truth.memory_estimate(), MemoryFigures::kBinaryOperator + kStepSize<bool> * 8 + MemoryFigures::kPerName * names + 2 * MemoryFigures::kAtomicPredicate);
    EXPECT_EQ(interval.memory_estimate(), MemoryFigures::kBinaryOperator + kStepSize<I> * 8 + MemoryFigures::kPerName * names + 2 * MemoryFigures::kAtomicPredicate);

    Delayed<double, kOr> nested(gt<double>("x", 0.0), std::make_unique<NotOperator<double>>(gt<double>("y", 0.0)));
    // The Not adds its own figure, and its child counts as one more atomic predicate.
    EXPECT_EQ(nested.memory_estimate(), MemoryFigures::kBinaryOperator + MemoryFigures::kPerName * 2 + 2 * MemoryFigures::kAtomicPredicate + MemoryFigures::kNotOperator);
}

}  // namespace
}  // namespace wexla
