/*
 * Tests the value operations that temporal and Boolean nodes combine outputs with, over bool,
 * double and RobustnessInterval: conjunction and disjunction as minimum and maximum, negation,
 * settledness, and provisional widening of bounds that are not yet final. Fixed tables give
 * hand-worked cases, and check_laws then checks algebraic laws over every pair drawn from a set of
 * awkward values. Every comparison goes through same_value, so NaN matches NaN and the sign of
 * zero counts.
 */
#include "operators/output_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "operators/same_value.hpp"

namespace wexla {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using F = OutputValue<double>;
using I = OutputValue<RobustnessInterval>;

// One pair of operands with the expected conjunction and disjunction of a and b.
struct NumberCase {
    double a, b, conjoin, disjoin;
};

TEST(OutputValue, MinimumAndMaximumIgnoreOneNaN) {
    // A single NaN drops out and the other operand wins, but two NaNs give NaN. -0.0 counts as
    // below 0.0 in either order, so conjoin(0.0, -0.0) is -0.0 and disjoin is 0.0.
    const NumberCase cases[] = {
        {kNaN, 1.0, 1.0, 1.0},   {-2.0, kNaN, -2.0, -2.0}, {kNaN, kNaN, kNaN, kNaN},
        {0.5, -1.5, -1.5, 0.5},  {kInf, kNaN, kInf, kInf}, {-kInf, 3.0, -kInf, 3.0},
        {0.0, -0.0, -0.0, 0.0},  {-0.0, 0.0, -0.0, 0.0},   {2.0, 2.0, 2.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " , " << c.b);
        EXPECT_TRUE(same_value(F::conjoin(c.a, c.b), c.conjoin));
        EXPECT_TRUE(same_value(F::disjoin(c.a, c.b), c.disjoin));
        // Bound-wise for intervals.
        EXPECT_TRUE(same_value(I::conjoin({c.a, c.b}, {c.b, c.a}), {c.conjoin, c.conjoin}));
        EXPECT_TRUE(same_value(I::disjoin({c.a, c.b}, {c.b, c.a}), {c.disjoin, c.disjoin}));
    }
}

TEST(OutputValue, NegationAndSettledness) {
    EXPECT_TRUE(std::isnan(F::negate(kNaN)));
    // Interval negation negates both bounds and swaps them, so (-1, 2) becomes (-2, 1).
    EXPECT_TRUE(same_value(I::negate({-1.0, 2.0}), {-2.0, 1.0}));
    EXPECT_FALSE(OutputValue<bool>::negate(true));

    struct SettledCase {
        RobustnessInterval v;
        bool settled;
    };
    // In these cases an interval is settled only when its bounds are equal and not NaN. A NaN
    // number still counts as settled.
    const SettledCase cases[] = {
        {{kNaN, kNaN}, false}, {{kInf, kInf}, true}, {{-kInf, -kInf}, true},
        {{1.0, kNaN}, false},  {{-1.0, 2.0}, false}, {{0.5, 0.5}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(I::is_settled(c.v), c.settled) << c.v.lo << ", " << c.v.hi;
    EXPECT_TRUE(F::is_settled(kNaN));
    EXPECT_TRUE(OutputValue<bool>::is_settled(false));
}

TEST(OutputValue, ProvisionalWidensTheBoundsNotYetFinal) {
    struct Case {
        bool lower_final, upper_final;
        bool from_true;
        double from_number;  // of 1.5
        RobustnessInterval from_interval;  // of (-1, 2)
    };
    // A bound that is not final widens to its infinity. A number becomes NaN only when neither
    // bound is final. For example, (-1, 2) with only the lower bound final becomes (-1, inf).
    const Case cases[] = {
        {false, false, false, kNaN, {-kInf, kInf}},
        {true, false, true, 1.5, {-1.0, kInf}},
        {false, true, false, 1.5, {-kInf, 2.0}},
        {true, true, true, 1.5, {-1.0, 2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lower_final " << c.lower_final << ", upper_final " << c.upper_final);
        EXPECT_EQ(OutputValue<bool>::provisional(true, c.lower_final, c.upper_final), c.from_true);
        // A bool is false whenever its lower bound is not final, whatever it held.
        EXPECT_EQ(OutputValue<bool>::provisional(false, c.lower_final, c.upper_final), false);
        EXPECT_TRUE(same_value(F::provisional(1.5, c.lower_final, c.upper_final), c.from_number));
        EXPECT_TRUE(same_value(I::provisional({-1.0, 2.0}, c.lower_final, c.upper_final), c.from_interval));
    }
    // A NaN bound kept on its own widens as well; with both bounds final the
    // interval stays as it is.
    EXPECT_TRUE(same_value(I::provisional({kNaN, 2.0}, true, false), RobustnessInterval{-kInf, kInf}));
    EXPECT_TRUE(same_value(I::provisional({kNaN, 2.0}, false, true), RobustnessInterval{-kInf, 2.0}));
    EXPECT_TRUE(same_value(I::provisional({-1.0, kNaN}, true, false), RobustnessInterval{-1.0, kInf}));
    EXPECT_TRUE(same_value(I::provisional({kNaN, 2.0}, true, true), RobustnessInterval{kNaN, 2.0}));
}

// Laws the operators lean on, checked over every pair of a set of awkward
// values: commutativity (to the sign of zero), absorbing top and bottom, and
// negation turning conjunctions into disjunctions.
template <typename T>
void check_laws(const std::vector<T>& values) {
    using V = OutputValue<T>;
    for (const T& a : values) {
        EXPECT_TRUE(same_value(V::negate(V::negate(a)), a));
        EXPECT_TRUE(same_value(V::conjoin(a, V::bottom()), V::bottom()));
        EXPECT_TRUE(same_value(V::disjoin(a, V::top()), V::top()));
        // Pairs include each value with itself and both orders.
        for (const T& b : values) {
            EXPECT_TRUE(same_value(V::conjoin(a, b), V::conjoin(b, a)));
            EXPECT_TRUE(same_value(V::disjoin(a, b), V::disjoin(b, a)));
            EXPECT_TRUE(same_value(V::negate(V::conjoin(a, b)), V::disjoin(V::negate(a), V::negate(b))));
            EXPECT_TRUE(same_value(V::negate(V::disjoin(a, b)), V::conjoin(V::negate(a), V::negate(b))));
        }
    }
    // Negating top gives bottom.
    EXPECT_TRUE(same_value(V::negate(V::top()), V::bottom()));
}

TEST(OutputValue, AlgebraLawsHoldForEveryValueType) {
    // The set covers NaN, both infinities, both zeros and a subnormal. The intervals take every
    // ordered pair of these values, so they include inverted bounds and NaN bounds.
    const std::vector<double> numbers{kNaN, kInf, -kInf, 0.0, -0.0, 1.0, -2.5, 1e-310};
    check_laws(std::vector<bool>{false, true});
    check_laws(numbers);
    std::vector<RobustnessInterval> intervals;
    for (double lo : numbers) {
        for (double hi : numbers) intervals.push_back({lo, hi});
    }
    check_laws(intervals);
}

}  // namespace
}  // namespace wexla
