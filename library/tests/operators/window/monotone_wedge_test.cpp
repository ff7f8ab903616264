// The monotone wedge against the plain fold of what it holds, to the bit,
// under both folds it serves: the conjunction (the Until sweeps, keyed by
// time and dropped through a time) and Eventually's and Always' folds over
// numbers (the window fold sweep, keyed by index and dropped before one).
// Signed zeros and NaNs are among the values, so the tie rule of each fold
// shows in the front it leaves.

#include "operators/draw_value.hpp"
#include "operators/window/monotone_wedge.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <type_traits>
#include <utility>

#include "operators/eventually_always/unary_temporal_policy.hpp"

namespace wexla {
namespace {

template <typename T>
bool same(T a, T b) {
    if constexpr (std::is_same_v<T, bool>) {
        return a == b;
    } else {
        // A NaN is never the front, so any other result compares to the bit.
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }
}

// Random pushes and drops (and clears, if asked); the front is the plain
// fold, oldest first, of what is held. Keyed by time (dropped through a
// time) or by index (dropped before one).
template <typename Fold, typename T, typename Key>
void check_wedge(std::uint64_t seed, bool with_clears = false) {
    std::mt19937_64 rng(seed);
    MonotoneWedge<Fold, T, Key> wedge;
    std::deque<std::pair<std::uint64_t, T>> held;
    std::uint64_t next_key = 1;
    const auto key = [](std::uint64_t k) {
        if constexpr (std::is_same_v<Key, Duration>) {
            return Duration::from_nanos(k);
        } else {
            return static_cast<Key>(k);
        }
    };
    for (int round = 0; round < 20000; ++round) {
        if (rng() % 3 != 0) {
            const T v = draw_value<T>(rng);
            wedge.push(key(next_key), v);
            held.emplace_back(next_key, v);
            next_key += 1 + rng() % 3;
        } else {
            const std::uint64_t bound = held.empty() ? next_key : held.front().first + rng() % 6;
            if constexpr (std::is_same_v<Key, Duration>) {
                wedge.drop_through(key(bound));
                while (!held.empty() && held.front().first <= bound) held.pop_front();
            } else {
                wedge.drop_before(key(bound));
                while (!held.empty() && held.front().first < bound) held.pop_front();
            }
        }
        if (with_clears && rng() % 500 == 0) {
            wedge.clear();
            held.clear();
        }
        std::optional<T> expected;
        for (const auto& [k, v] : held) {
            if constexpr (std::is_same_v<T, double>) {
                if (std::isnan(v)) continue;
            }
            expected = expected ? Fold::template fold<T>(*expected, v) : v;
        }
        const std::optional<T> got = wedge.fold();
        ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round;
        if (got) {
            ASSERT_TRUE(same(*got, *expected)) << "round " << round;
        }
    }
}

TEST(MonotoneWedge, BoolIsThePlainConjunction) { check_wedge<ConjunctionFold, bool, Duration>(4); }
TEST(MonotoneWedge, F64IsThePlainMinimumToTheBit) { check_wedge<ConjunctionFold, double, Duration>(5); }

TEST(MonotoneWedge, IndexKeyedUnderEitherFoldIsThePlainFoldToTheBit) {
    check_wedge<EventuallyPolicy, double, std::size_t>(6, true);
    check_wedge<AlwaysPolicy, double, std::size_t>(7, true);
    check_wedge<EventuallyPolicy, bool, std::size_t>(8, true);
    check_wedge<AlwaysPolicy, bool, std::size_t>(9, true);
}

// A long window that never empties (values that only rise under a minimum,
// only fall under a maximum): the storage is moved down as the front moves
// on, and the front stays the oldest value held.
template <typename Fold>
void check_long_window(double step) {
    MonotoneWedge<Fold, double, std::size_t> wedge;
    for (std::size_t k = 0; k < 1000; ++k) {
        wedge.push(k, step * static_cast<double>(k));
        if (k >= 40) wedge.drop_before(k - 40);
        const std::size_t oldest = k >= 40 ? k - 40 : 0;
        ASSERT_EQ(wedge.fold(), step * static_cast<double>(oldest)) << "k " << k;
    }
}

TEST(MonotoneWedge, ALongWindowKeepsItsFront) {
    check_long_window<AlwaysPolicy>(1.0);
    check_long_window<EventuallyPolicy>(-1.0);
}

}  // namespace
}  // namespace wexla
