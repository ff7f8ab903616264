#include "operators/until/until_operator.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <vector>

#include "operators/atomic_predicate.hpp"
#include "operators/feed.hpp"
#include "operators/same_value.hpp"
#include "operators/seconds.hpp"
#include "operators/test_nodes.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using Outputs = std::vector<Timed<bool>>;

// (x > 0) U[start, end] (y > 0) over bool, fed one step at a time: what each
// step returns.
struct StepCase {
    const char* what;
    double start;
    double end;
    std::vector<Step<double>> steps;
    std::vector<Outputs> returns;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.what; }
};

class UntilEagerSteps : public testing::TestWithParam<StepCase> {};

TEST_P(UntilEagerSteps, StepByStep) {
    const StepCase& c = GetParam();
    ASSERT_EQ(c.steps.size(), c.returns.size());
    UntilOperator<bool, EvaluationMode::Eager> node({at(c.start), at(c.end)}, gt<bool>("x", 0.0),
                                                    gt<bool>("y", 0.0));
    node.get_signal_identifiers();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        EXPECT_EQ(feed(node, c.steps[i]), c.returns[i]) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UntilEagerSteps,
    testing::Values(
        // t = 0, window [1, 3]: phi fails at t itself, before window_start,
        // and psi has reached t, so the first candidate (1 s) decides false
        // although the window is far from complete. Before x at 1 s the
        // window has no candidate instant and is not decided.
        StepCase{"phi false at t, the window starting later",
                 1,
                 3,
                 {sample("x", -1, 0), sample("y", 1, 0), sample("x", -1, 1)},
                 {{}, {}, {{at(0), false}}}},
        StepCase{"phi false at t, the window starting at t",
                 0,
                 2,
                 {sample("x", -1, 0), sample("y", -1, 0)},
                 {{}, {{at(0), false}}}},
        StepCase{"psi and phi true at window_start",
                 0,
                 2,
                 {sample("x", 1, 0), sample("y", 1, 0)},
                 {{}, {{at(0), true}}}},
        // phi fails at 2 s. While psi is known only up to 0 s and then 1 s,
        // a candidate before the failure could still succeed: 0 s waits,
        // and 1 s and 2 s behind it. Once psi reaches 3 s the three are
        // decided (false; none had psi true before the failure).
        StepCase{"phi failing inside the window, psi behind the failure",
                 0,
                 5,
                 {sample("x", 1, 0), sample("y", -1, 0), sample("x", -1, 2), sample("y", -1, 1), sample("y", -1, 3)},
                 {{}, {}, {}, {}, {{at(0), false}, {at(1), false}, {at(2), false}}}},
        // The same with psi true at 1 s, before the failure: 0 s and 1 s are
        // true at once; 2 s (phi false there) waits for psi to reach it.
        StepCase{"psi true before the failure",
                 0,
                 5,
                 {sample("x", 1, 0), sample("y", -1, 0), sample("x", -1, 2), sample("y", 1, 1)},
                 {{}, {}, {}, {{at(0), true}, {at(1), true}}}},
        // psi has not reached t = 1 s: the failure of phi at 1 s decides
        // nothing until it has.
        StepCase{"psi not yet at t",
                 0,
                 2,
                 {sample("x", 1, 0), sample("y", 1, 0), sample("x", -1, 1), sample("y", -1, 1)},
                 {{}, {{at(0), true}}, {}, {{at(1), false}}}},
        // From the fifth step on, t = 0 s (window [3, 3]: phi true, psi
        // unknown at 3 s, no failure) waits; so does 0.5 s (phi fails at its
        // window_start, 3.5 s, where psi has not arrived). 1 s would be
        // decided false after the sixth (phi fails at 3.5 s, before its
        // window [4, 4], and psi has reached 1 s) but waits behind them.
        // psi at 3 s completes the window of 0 s alone.
        StepCase{"an open window holds back the decided ones after it",
                 3,
                 3,
                 {sample("x", 1, 0), sample("y", -1, 0), sample("y", -1, 1), sample("x", 1, 1), sample("x", -1, 3.5),
                  sample("x", 1, 4), sample("y", -1, 3)},
                 {{}, {}, {}, {}, {}, {}, {{at(0), false}}}}),
    [](const testing::TestParamInfo<StepCase>& param) { return "case" + std::to_string(param.index); });

// psi has not reached t: even a failure of phi before the window starts,
// which no psi value could outweigh, decides nothing until it has.
TEST(UntilEager, APsiBehindTDecidesNothing) {
    using Reply = ScriptedNode<bool>::Reply;
    auto left = std::make_unique<ScriptedNode<bool>>(std::deque<Reply>{{{at(5), false}}});
    auto right = std::make_unique<ScriptedNode<bool>>(
        std::deque<Reply>{{}, {{at(2), true}}, {{at(3), true}}, {{at(5), false}}});
    UntilOperator<bool, EvaluationMode::Eager> node({at(1), at(3)}, std::move(left), std::move(right));
    // The step's time only bounds the candidate instants.
    const Step<double> step = sample("x", 0, 100);
    const std::vector<Outputs> returns = {{}, {}, {}, {{at(5), false}}};
    for (std::size_t i = 0; i < returns.size(); ++i) {
        EXPECT_EQ(feed(node, step), returns[i]) << "update " << i;
    }
}

// An early verdict retires its time like a final one: it leaves the queue,
// becomes the last final time, and the caches are pruned behind it.
TEST(UntilEager, EarlyVerdictsRetireTheirTimes) {
    UntilOperator<bool, EvaluationMode::Eager> node({at(0), at(10)}, gt<bool>("x", 0.0), gt<bool>("y", 0.0));
    node.get_signal_identifiers();
    std::vector<Step<bool>> out;
    for (int i = 0; i < 50; ++i) {
        node.update(sample("x", 1, i), out);
        node.update(sample("y", 1, i), out);
    }
    // Every time is true at once (psi and phi true at window_start).
    ASSERT_EQ(out.size(), 50u);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].timestamp, at(static_cast<double>(i)));
    EXPECT_EQ(node.record().last_final_time, at(49));
    EXPECT_EQ(node.record().pending_times.size(), 0u);
    // Pruned to the last depth (10 s) of samples.
    EXPECT_LE(node.record().left.cache.size(), 11u);
    EXPECT_LE(node.record().right.cache.size(), 11u);
}

}  // namespace
}  // namespace wexla
