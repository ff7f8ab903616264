// The until fold of a window against its direct definition, the
// candidate-by-candidate fold. Values to the bit: both zeros and NaNs are
// among them. (The window kernels the until sweeps fold with, the two-stacks
// window and the monotone wedge, are tested in operators/window/.)

#include "operators/draw_value.hpp"
#include "operators/until/until_fold.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

namespace wexla {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

template <typename T>
bool same(T a, T b) {
    if constexpr (std::is_same_v<T, bool>) {
        return a == b;
    } else {
        // Non-NaN results to the bit; a NaN result is read elsewhere (its
        // bits come from a phi sample), so only its being NaN counts here.
        return std::isnan(a) ? std::isnan(b) : bits(a) == bits(b);
    }
}

// The candidate walk's until value: the window start with psi there, then
// the events, phi's running conjunction starting at `meet`.
template <typename T>
T walked(T meet, T psi_at_start, const std::vector<std::pair<std::optional<T>, T>>& events) {
    using V = OutputValue<T>;
    T until = V::conjoin(psi_at_start, meet);
    for (const auto& [phi, psi] : events) {
        if (phi) meet = V::conjoin(meet, *phi);
        until = V::disjoin(until, V::conjoin(psi, meet));
    }
    return until;
}

template <typename T>
void check_fold_against_walk(std::uint64_t seed) {
    using Fold = UntilFold<T>;
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 20000; ++round) {
        const T meet = draw_value<T>(rng);
        const T psi_at_start = draw_value<T>(rng);
        std::vector<std::pair<std::optional<T>, T>> events(rng() % 7);
        for (auto& [phi, psi] : events) {
            if (rng() % 3 != 0) phi = draw_value<T>(rng);
            psi = draw_value<T>(rng);
        }
        // Folded in a random grouping: split the events at a random point.
        const std::size_t split = events.empty() ? 0 : rng() % (events.size() + 1);
        typename Fold::Element window = Fold::window_start(psi_at_start);
        std::optional<typename Fold::Element> first, second;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const typename Fold::Element e = Fold::event(events[i].first, events[i].second);
            auto& part = i < split ? first : second;
            part = part ? Fold::combine(*part, e) : e;
        }
        if (first && second) {
            window = rng() % 2 == 0 ? Fold::combine(Fold::combine(window, *first), *second)
                                    : Fold::combine(window, Fold::combine(*first, *second));
        } else if (first || second) {
            window = Fold::combine(window, first ? *first : *second);
        }
        ASSERT_TRUE(same(Fold::apply(window, meet), walked(meet, psi_at_start, events))) << "round " << round;
    }
}

TEST(UntilFold, BoolMatchesTheWalkInAnyGrouping) { check_fold_against_walk<bool>(1); }
TEST(UntilFold, F64MatchesTheWalkInAnyGrouping) { check_fold_against_walk<double>(2); }

// NaN is absent for min_num and max_num, so the values are no lattice: the
// fold must not distribute the meet over the join.
TEST(UntilFold, F64WithAbsentOperands) {
    using Fold = UntilFold<double>;
    struct Case {
        double meet;
        double psi_at_start;
        std::vector<std::pair<std::optional<double>, double>> events;
        double expected;
    };
    const Case cases[] = {
        // psi unknown everywhere: phi's running conjunction stands alone.
        {3.0, kNaN, {{std::nullopt, kNaN}, {1.0, kNaN}}, 3.0},
        // No phi before the window: the candidates' own parts.
        {kNaN, kNaN, {{kNaN, kNaN}, {1.0, kNaN}, {std::nullopt, 2.0}}, 1.0},
        {kNaN, 0.5, {{-1.0, 2.0}}, 0.5},
        // -0 is below +0, whatever the grouping.
        {0.0, -0.0, {{-0.0, 0.0}}, -0.0},
        {-0.0, 0.0, {}, -0.0},
        {kInf, -kInf, {{std::nullopt, kInf}}, kInf},
    };
    for (const Case& c : cases) {
        typename Fold::Element window = Fold::window_start(c.psi_at_start);
        for (const auto& [phi, psi] : c.events) window = Fold::combine(window, Fold::event(phi, psi));
        EXPECT_EQ(bits(Fold::apply(window, c.meet)), bits(c.expected)) << c.meet << " " << c.psi_at_start;
        EXPECT_EQ(bits(walked(c.meet, c.psi_at_start, c.events)), bits(c.expected));
    }
}

}  // namespace
}  // namespace wexla
