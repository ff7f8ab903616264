#include "operators/input_horizon.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/number_text.hpp"
#include "core/step.hpp"
#include "operators/seconds.hpp"

namespace wexla {
namespace {

Step<double> sample(const char* signal, double seconds) {
    return {intern_name(signal), 0.0, at(seconds), Duration::max()};
}

NameSet names_of(std::initializer_list<const char*> names) {
    NameSet set;
    for (const char* name : names) set.insert(intern_name(name));
    return set;
}

std::string text(std::optional<Duration> d) { return d ? debug_duration(*d) : "none"; }

// A child reading x and y has its inputs up to the earlier of their latest
// samples; a step of another signal does not count. Each signal's steps
// come in time order, the signals' steps in any order.
TEST(InputHorizon, ReachesTheEarliestOfTheLatestSamplesOfItsSignals) {
    InputHorizon h;
    h.add(names_of({"x", "y"}));
    struct Case {
        const char* signal;
        double seconds;
        const char* reached;
    };
    const Case cases[] = {
        {"x", 1, "none"},  // y has not arrived
        {"z", 7, "none"},  // not read
        {"y", 2, "1s"},    {"x", 5, "2s"}, {"x", 6, "2s"},
        {"y", 9, "6s"},    {"z", 12, "6s"},
    };
    for (const Case& c : cases) {
        h.take(sample(c.signal, c.seconds));
        EXPECT_EQ(text(h.reached()), c.reached) << c.signal << "@" << c.seconds;
    }
    const InputHorizon copy = h;
    h.reset();  // the names stay
    EXPECT_EQ(text(h.reached()), "none");
    EXPECT_EQ(text(copy.reached()), "6s");
    h.take(sample("x", 20));
    h.take(sample("y", 21));
    EXPECT_EQ(text(h.reached()), "20s");
}

// A child that reads no signal gives the same value at every instant: every
// step counts. Before the names are collected nothing does.
TEST(InputHorizon, WithoutSignalsEveryStepCountsAndBeforeTheNamesNone) {
    InputHorizon no_signals;
    no_signals.add(NameSet{});
    no_signals.take(sample("x", 4));
    no_signals.take(sample("y", 3));
    EXPECT_EQ(text(no_signals.reached()), "4s");

    InputHorizon unnamed;
    unnamed.take(sample("x", 4));
    EXPECT_EQ(text(unnamed.reached()), "none");
}

// Final up to the child's depth behind its inputs, no later than its latest
// output, and nothing before the inputs reach the depth.
TEST(InputHorizon, FrontierIsTheDepthBehindTheInputsUpToTheLatestOutput) {
    EXPECT_EQ(text(input_frontier(at(10), at(3), at(9))), "7s");
    EXPECT_EQ(text(input_frontier(at(10), at(3), at(6))), "6s");
    EXPECT_EQ(text(input_frontier(at(3), at(3), at(6))), "0ns");
    EXPECT_EQ(text(input_frontier(at(2.5), at(3), at(6))), "none");
    EXPECT_EQ(text(input_frontier(std::nullopt, at(0), at(6))), "none");
}

}  // namespace
}  // namespace wexla
