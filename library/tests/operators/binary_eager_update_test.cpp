#include "operators/and_or/binary_operator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <ostream>
#include <vector>

#include "operators/and_or/binary_merge_walk.hpp"
#include "operators/atomic_predicate.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/test_nodes.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Duration s(std::uint64_t secs) { return Duration::from_secs(secs); }

template <typename T, BinaryKind K>
using Eager = BinaryOperator<T, K, EvaluationMode::Eager>;
constexpr BinaryKind kAnd = BinaryKind::And;
constexpr BinaryKind kOr = BinaryKind::Or;

template <typename T>
using Reply = typename ScriptedNode<T>::Reply;

template <typename T>
std::unique_ptr<Operator<T>> scripted(std::deque<Reply<T>> replies, Duration depth = {}) {
    return std::make_unique<ScriptedNode<T>>(std::move(replies), NameSet{}, depth);
}

// A step for scripted children, which ignore it.
const Step<double> kAnyStep = sample("x", 0.0, s(0));

using wexla::feed;
template <typename T>
std::vector<Timed<T>> feed(Operator<T>& node) {
    return feed(node, kAnyStep);
}

// --- Call by call, over scripted children -------------------------------------------

// Each call's replies of both children and what the node returns for it.
template <typename T>
struct ScriptCase {
    const char* what;
    BinaryKind kind;
    std::deque<Reply<T>> left;
    std::deque<Reply<T>> right;
    std::vector<std::vector<Timed<T>>> returns;
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.what; }
};

template <typename T>
std::unique_ptr<Operator<T>> node_for(const ScriptCase<T>& c) {
    if (c.kind == kAnd) return std::make_unique<Eager<T, kAnd>>(scripted<T>(c.left), scripted<T>(c.right));
    return std::make_unique<Eager<T, kOr>>(scripted<T>(c.left), scripted<T>(c.right));
}

template <typename T>
void run_script(const ScriptCase<T>& c) {
    auto node = node_for(c);
    for (std::size_t call = 0; call < c.returns.size(); ++call) {
        EXPECT_EQ(feed(*node), c.returns[call]) << "call " << call;
    }
}

class BinaryEagerScripted : public testing::TestWithParam<ScriptCase<bool>> {};

TEST_P(BinaryEagerScripted, CallByCall) { run_script(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Bool, BinaryEagerScripted,
    testing::Values(
        // The right child never reports: false at 0 early; then false at 1
        // (false at 0 is found again and dropped by eager_mark 0); then
        // nothing, as the walk stops at the true at 2 and both falses are not
        // later than eager_mark 1; a true at 3 adds nothing either.
        ScriptCase<bool>{"one operand alone",
                         kAnd,
                         {{{s(0), false}}, {{s(1), false}}, {{s(2), true}}, {{s(3), true}}},
                         {},
                         {{{s(0), false}}, {{s(1), false}}, {}, {}}},
        // The left false at 5 lies beyond the right's 3, and the left's run
        // of falses does not reach back to 3: early_limit is 3.
        ScriptCase<bool>{"a run that starts after both_known_until",
                         kAnd,
                         {{{s(0), true}, {s(5), false}}},
                         {{{s(0), true}, {s(3), true}}},
                         {{{s(0), true}, {s(3), true}}}},
        // The left leads with falses from both_known_until 0 to 2; the true
        // at 3 ends the run.
        ScriptCase<bool>{"early outputs up to the end of the leading run",
                         kAnd,
                         {{{s(0), false}, {s(1), false}, {s(2), false}, {s(3), true}, {s(4), false}}},
                         {{{s(0), true}}},
                         {{{s(0), false}, {s(1), false}, {s(2), false}}}},
        // The right leads (6 against 1): its trues from 1 on are early for
        // an Or. Once the left reaches 4, the times up to eager_mark 6 are
        // covered and only 7 is new.
        ScriptCase<bool>{"an Or emits true early",
                         kOr,
                         {{{s(0), false}, {s(1), false}}, {{s(4), false}}, {{s(7), false}}},
                         {{{s(0), false}, {s(1), true}, {s(6), true}}, {}, {{s(7), true}}},
                         {{{s(0), false}, {s(1), true}, {s(6), true}}, {}, {{s(7), true}}}},
        // Neither connective emits its non-absorbing value early.
        ScriptCase<bool>{"And never emits true early",
                         kAnd,
                         {{{s(0), true}, {s(1), true}}},
                         {{{s(0), true}}},
                         {{{s(0), true}}}},
        ScriptCase<bool>{"Or never emits false early",
                         kOr,
                         {{{s(0), false}, {s(1), false}}},
                         {{{s(0), false}}},
                         {{{s(0), false}}}},
        // Equal latests: both_known_until is any_known_until, nothing is
        // early, and both walks agree with the Delayed update.
        ScriptCase<bool>{"equal latest times",
                         kAnd,
                         {{{s(0), false}, {s(2), false}}},
                         {{{s(1), true}, {s(2), true}}},
                         {{{s(1), false}, {s(2), false}}}},
        // The left's run of falses from both_known_until 1 reaches 2, which
        // goes out early. Once the right has reported 2, the walk meets 2
        // again and drops it (eager_mark 2); 3 is a combination.
        ScriptCase<bool>{"early outputs are not repeated",
                         kAnd,
                         {{{s(0), true}, {s(1), false}, {s(2), false}, {s(3), true}}, {}},
                         {{{s(0), true}, {s(1), true}}, {{s(2), true}, {s(4), true}}},
                         {{{s(0), true}, {s(1), false}, {s(2), false}}, {{s(3), true}}}}),
    [](const testing::TestParamInfo<ScriptCase<bool>>& param) { return "case" + std::to_string(param.index); });

// x > 0 and y > 0 over comparisons with their routing sets: one step at a
// time, and how far the marks have moved after each.
TEST(BinaryEager, TwoComparisonsStepByStep) {
    Eager<bool, kAnd> node(gt<bool>("x", 0.0), gt<bool>("y", 0.0));
    node.get_signal_identifiers();
    struct Row {
        Step<double> step;
        std::vector<Timed<bool>> returns;
        std::optional<Duration> last_emitted;
        std::optional<Duration> eager_mark;
    };
    const Row rows[] = {
        {sample("x", 1, s(0)), {}, std::nullopt, std::nullopt},  // true opens no run
        {sample("y", 1, s(0)), {{s(0), true}}, s(0), s(0)},
        // The left is false at 1, but the leading left side is true at
        // both_known_until 0, so early_limit is 0.
        {sample("x", -1, s(1)), {}, s(0), s(0)},
        {sample("x", -1, s(2)), {}, s(0), s(0)},
        // false at 2 is early: early_limit 2.
        {sample("y", 1, s(1)), {{s(1), false}, {s(2), false}}, s(1), s(2)},
        // false at 2 is found again and dropped by eager_mark 2; the walk
        // stops at 3, where only the right operand, true, is present.
        {sample("y", 1, s(3)), {}, s(1), s(2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step.signal.view());
        SCOPED_TRACE(debug_duration(row.step.timestamp));
        EXPECT_EQ(feed(node, row.step), row.returns);
        EXPECT_EQ(node.record().last_emitted, row.last_emitted);
        EXPECT_EQ(node.evaluation().eager_mark(), row.eager_mark);
    }
}

// Over f64 only -inf (And) and +inf (Or) decide alone; NaN equals nothing.
TEST(BinaryEager, NumbersDecideEarlyOnlyAtTheInfinities) {
    run_script(ScriptCase<double>{"And over f64",
                                  kAnd,
                                  {{{s(0), 1.0}, {s(1), -kInf}, {s(2), -kInf}, {s(3), -5.0}}},
                                  {{{s(0), 2.0}, {s(1), 3.0}}},
                                  {{{s(0), 1.0}, {s(1), -kInf}, {s(2), -kInf}}}});
    run_script(ScriptCase<double>{"Or over f64",
                                  kOr,
                                  {{{s(0), 1.0}, {s(1), 0.0}}},
                                  {{{s(0), kNaN}, {s(1), kInf}, {s(2), kInf}, {s(3), kNaN}, {s(4), kInf}}},
                                  {{{s(0), 1.0}, {s(1), kInf}, {s(2), kInf}}}});
}

// --- absorbing_run_end -----------------------------------------------------------

struct RunCase {
    const char* what;
    std::vector<Step<bool>> left;
    std::optional<Duration> left_latest;
    std::vector<Step<bool>> right;
    std::optional<Duration> right_latest;
    std::optional<Duration> end;
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }
};

Step<bool> at(std::uint64_t secs, bool value, Duration valid_until = Duration::max()) {
    return {kOutputSignal, value, s(secs), valid_until};
}

class AbsorbingRunEnd : public testing::TestWithParam<RunCase> {};

// The run of falses (an And's absorbing value).
TEST_P(AbsorbingRunEnd, OfFalses) {
    const RunCase& c = GetParam();
    RingBuffer<bool> left, right;
    for (const Step<bool>& st : c.left) left.add(st);
    for (const Step<bool>& st : c.right) right.add(st);
    EXPECT_EQ(absorbing_run_end<bool>({left, c.left_latest}, {right, c.right_latest}, false), c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AbsorbingRunEnd,
    testing::Values(
        RunCase{"neither side has reported", {}, std::nullopt, {}, std::nullopt, std::nullopt},
        RunCase{"one side whose first sample is not absorbing",
                {at(0, true), at(1, false)}, s(1), {}, std::nullopt, std::nullopt},
        RunCase{"one side from its first sample", {at(2, false), at(3, false), at(4, true)}, s(4), {}, std::nullopt,
                s(3)},
        RunCase{"one side with an empty cache (all pruned)", {}, s(4), {}, std::nullopt, std::nullopt},
        // The lagging right reached 1: the run starts at the left sample
        // holding there.
        RunCase{"the later side leads from both_known_until",
                {at(0, false), at(2, false), at(3, true)}, s(3), {at(0, true), at(1, true)}, s(1), s(2)},
        RunCase{"the lagging side's values do not count",
                {at(0, true), at(5, false)}, s(5), {at(0, false), at(3, false)}, s(3), s(3)},
        // With equal latests the right leads; the run cannot pass the latest.
        RunCase{"equal latests", {at(0, false), at(2, false)}, s(2), {at(0, true), at(2, false)}, s(2), s(2)},
        RunCase{"no sample holds at the start", {at(3, false)}, s(3), {at(0, true), at(1, true)}, s(1), s(1)},
        // A sample cached beyond the side's latest (a later report of the
        // child was out of order) is not part of the run.
        RunCase{"the run stops at the leading latest", {at(0, false), at(1, false), at(4, false)}, s(2),
                {at(0, true)}, s(0), s(1)},
        // The first sample's validity ends at 1, before the next one starts.
        RunCase{"a gap ends the run", {at(0, false, s(1)), at(2, false)}, s(2), {}, std::nullopt, s(0)}),
    [](const testing::TestParamInfo<RunCase>& param) { return "case" + std::to_string(param.index); });

// --- Against a plain reading of the rules ---------------------------------------

// The update as the rules read, step by step, kept apart from the node: its
// own caches and marks, the walk from last_emitted over every candidate, the
// run end without memos. The node skips what it can prove changes nothing.
template <BinaryKind K>
class ReferenceEager {
public:
    explicit ReferenceEager(Duration depth) : depth_(depth) {}

    std::vector<Timed<bool>> update(const Reply<bool>& left, const Reply<bool>& right) {
        take_in(left_, left);
        take_in(right_, right);
        const bool absorbing = K == kOr;
        std::optional<Duration> both;
        if (left_.latest && right_.latest) both = std::min(*left_.latest, *right_.latest);
        std::vector<Timed<bool>> out;
        std::optional<Duration> early_limit;
        if (left_.latest || right_.latest) {
            const Duration any =
                std::max(left_.latest.value_or(Duration::zero()), right_.latest.value_or(Duration::zero()));
            early_limit =
                absorbing_run_end<bool>({left_.cache, left_.latest}, {right_.cache, right_.latest}, absorbing);
            auto walk = MergeWalk<bool>::resume_after(left_.cache, right_.cache, last_emitted_);
            while (walk.next()) {
                const Duration t = walk.time();
                if (t > any) break;
                const Step<bool>* l = held_sample(left_.latest, walk.left_current(), t);
                const Step<bool>* r = held_sample(right_.latest, walk.right_current(), t);
                if (l && r) {
                    out.push_back({t, K == kAnd ? (l->value && r->value) : (l->value || r->value)});
                } else if (l || r) {
                    if (both && t <= *both) continue;
                    if ((l ? l->value : r->value) != absorbing || !early_limit || t > *early_limit) break;
                    out.push_back({t, absorbing});
                }
            }
        }
        if (eager_mark_) std::erase_if(out, [&](const Timed<bool>& o) { return o.t <= *eager_mark_; });
        eager_mark_ = early_limit;
        const Duration protect = both ? saturating_sub(*both, depth_) : Duration::zero();
        left_.cache.prune_keeping(depth_, protect);
        right_.cache.prune_keeping(depth_, protect);
        if (both) {
            for (auto it = out.rbegin(); it != out.rend(); ++it) {
                if (it->t <= *both) {
                    last_emitted_ = it->t;
                    break;
                }
            }
        }
        return out;
    }

private:
    struct Side {
        RingBuffer<bool> cache;
        std::optional<Duration> latest;
    };

    void take_in(Side& side, const Reply<bool>& outputs) {
        if (outputs.empty()) return;
        side.latest = std::max(side.latest.value_or(outputs.back().first), outputs.back().first);
        for (const auto& [t, v] : outputs) {
            if (last_emitted_ && t <= *last_emitted_) continue;
            const Step<bool> o = output_step(v, t);
            side.cache.add(o);  // at a time it holds already, only the value changes
        }
    }

    Duration depth_;
    Side left_, right_;
    std::optional<Duration> last_emitted_, eager_mark_;
};

// Random child outputs, now and then earlier than the child's last ones or
// at a time it reported before, with long runs of one value.
Reply<bool> random_reply(std::mt19937& rng, std::uint64_t& clock) {
    Reply<bool> reply;
    const int count = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < count; ++i) {
        const bool back = std::uniform_int_distribution<int>(0, 9)(rng) == 0 && clock > 3;
        const std::uint64_t t = back ? clock - std::uniform_int_distribution<std::uint64_t>(0, 3)(rng)
                                     : (clock += std::uniform_int_distribution<std::uint64_t>(1, 2)(rng));
        reply.push_back({s(t), std::uniform_int_distribution<int>(0, 4)(rng) != 0});
    }
    return reply;
}

template <BinaryKind K>
void check_against_reference(std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        const Duration depth = s(std::uniform_int_distribution<std::uint64_t>(0, 3)(rng));
        std::deque<Reply<bool>> left, right;
        std::uint64_t left_clock = 0, right_clock = 0;
        const bool skewed = round % 3 == 0;  // one child far behind the other
        for (int call = 0; call < 40; ++call) {
            left.push_back(random_reply(rng, left_clock));
            right.push_back(skewed && call % 4 != 0 ? Reply<bool>{} : random_reply(rng, right_clock));
        }
        Eager<bool, K> node(scripted<bool>(left, depth), scripted<bool>(right));
        ReferenceEager<K> reference(depth);
        for (std::size_t call = 0; call < left.size(); ++call) {
            ASSERT_EQ(feed(node), reference.update(left[call], right[call]))
                << "seed " << seed << ", round " << round << ", call " << call;
        }
    }
}

TEST(BinaryEager, AndAgreesWithAPlainReadingOfTheRules) { check_against_reference<kAnd>(5); }
TEST(BinaryEager, OrAgreesWithAPlainReadingOfTheRules) { check_against_reference<kOr>(6); }

// --- Pruning -------------------------------------------------------------------------

// Protect is both_known_until - depth: with a depth beyond it nothing goes,
// and with none reported by one child it is zero.
TEST(BinaryEager, PruningFollowsBothKnownUntil) {
    std::deque<Reply<bool>> left;
    std::deque<Reply<bool>> right;
    for (std::uint64_t i = 0; i < 8; ++i) {
        left.push_back({{s(i), i % 3 == 0}});
        right.push_back({{s(i), true}});
    }
    Eager<bool, kAnd> deep(scripted<bool>(left, s(20)), scripted<bool>(right));
    Eager<bool, kAnd> shallow(scripted<bool>(left, s(2)), scripted<bool>(right));
    Eager<bool, kAnd> alone(scripted<bool>(left, s(2)), scripted<bool>({}));
    for (int i = 0; i < 8; ++i) {
        feed(deep);
        feed(shallow);
        feed(alone);
    }
    EXPECT_EQ(deep.record().left.cache.size(), 8u);
    EXPECT_EQ(deep.record().right.cache.size(), 8u);
    // both_known_until 7 - 2: the samples from 5 on, and none older than
    // the last 2 s.
    EXPECT_EQ(shallow.record().left.cache.front().timestamp, s(5));
    EXPECT_EQ(shallow.record().right.cache.front().timestamp, s(5));
    EXPECT_EQ(alone.record().left.cache.size(), 8u);
}

// Reset forgets eager_mark with the other marks: the same steps give the
// same outputs again.
TEST(BinaryEager, ResetStartsOver) {
    Eager<bool, kOr> node(gt<bool>("x", 0.0), gt<bool>("y", 0.0));
    node.get_signal_identifiers();
    const std::vector<Step<double>> steps = {sample("x", -1, s(0)), sample("y", -1, s(0)), sample("x", 1, s(1)),
                                             sample("x", 1, s(2)), sample("y", -1, s(1)), sample("x", -1, s(3))};
    auto run = [&] {
        std::vector<std::vector<Timed<bool>>> all;
        for (const Step<double>& st : steps) all.push_back(feed(node, st));
        return all;
    };
    const auto first = run();
    EXPECT_EQ(first[4], (std::vector<Timed<bool>>{{s(1), true}, {s(2), true}}));  // 2 early
    EXPECT_TRUE(node.evaluation().eager_mark().has_value());
    node.reset();
    EXPECT_FALSE(node.evaluation().eager_mark().has_value());
    EXPECT_EQ(run(), first);
}

}  // namespace
}  // namespace wexla
