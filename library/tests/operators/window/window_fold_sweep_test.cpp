/*
 * Tests WindowFoldSweep by checking that it gives the same result as folding by brute force. For
 * each case a random cache is built, and then a run of windows is swept over it whose starts never
 * decrease. Each window's result is compared with plain_fold, and the window_begin position is
 * compared with the cache's lower_bound of the window start. The check is repeated for both fold
 * policies and for intervals, doubles and bools.
 */
#include "operators/window/window_fold_sweep.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

#include "operators/eventually_always/unary_temporal_policy.hpp"
#include "operators/same_value.hpp"

namespace wexla {
namespace {

using I = RobustnessInterval;

// The plain fold of the samples in [ta, tb].
template <typename Kind, typename T>
std::optional<T> plain_fold(const RingBuffer<T>& cache, Duration ta, Duration tb) {
    // Folds the cache in stored order and skips samples outside [ta, tb]. If no sample falls
    // inside, for example when ta > tb, the result has no value.
    std::optional<T> folded;
    for (const Step<T>& s : cache) {
        if (s.timestamp < ta || s.timestamp > tb) continue;
        folded = folded ? Kind::template fold<T>(*folded, s.value) : s.value;
    }
    return folded;
}

double draw_bound(std::mt19937_64& rng) {
    // Signed zeros, NaN and infinity are drawn on purpose, so that the sweep must agree with the
    // plain fold to the bit and not just by ==.
    static constexpr double kValues[] = {-1.0, -0.0, 0.0, 0.5, 1.0, std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity()};
    return kValues[rng() % std::size(kValues)];
}

template <typename T>
T draw(std::mt19937_64& rng) {
    if constexpr (std::is_same_v<T, I>) {
        return {draw_bound(rng), draw_bound(rng)};
    } else if constexpr (std::is_same_v<T, double>) {
        return draw_bound(rng);
    } else {
        return rng() % 2 == 0;
    }
}

// Runs of rising windows over random caches (ties, signed zeros, NaN bounds,
// gaps between windows, empty windows, windows whose start is after their
// end): the sweep gives the plain fold to the bit.
template <typename Kind, typename T>
void check_against_plain_fold() {
    std::mt19937_64 rng(7);
    WindowFoldSweep<Kind, T> sweep;
    for (int round = 0; round < 300; ++round) {
        RingBuffer<T> cache;
        // The first timestamp is 0 to 2 s, and each later gap is 1 to 3 s, so timestamps strictly
        // rise.
        std::uint64_t t = rng() % 3;
        for (int k = 0, n = static_cast<int>(rng() % 12); k < n; ++k, t += 1 + rng() % 3) {
            cache.add(output_step(draw<T>(rng), Duration::from_secs(t)));
        }
        std::uint64_t ta = rng() % 4;
        const std::uint64_t width = rng() % 6;
        // About one round in eight uses windows whose end is one second before their start. The
        // end is clamped at 0, so when ta is 0 the window is [0, 0].
        const bool reversed = rng() % 8 == 0;
        for (int w = 0; w < 10; ++w, ta += rng() % 4) {
            const Duration start = Duration::from_secs(ta);
            const Duration end = Duration::from_secs(reversed ? (ta > 1 ? ta - 1 : 0) : ta + width);
            // start runs once per cache. Later windows depend on the sweep moving forward, because
            // ta never decreases.
            if (w == 0) sweep.start(cache, start);
            const std::optional<T> got = sweep.fold(start, end);
            const std::optional<T> want = plain_fold<Kind>(cache, start, end);
            ASSERT_EQ(got.has_value(), want.has_value()) << "round " << round << ", window " << w;
            if (got) {
                // same_value is used instead of == because NaN never equals itself.
                ASSERT_TRUE(same_value(*got, *want)) << "round " << round << ", window " << w;
            }
            ASSERT_EQ(sweep.window_begin(), cache.lower_bound(start));
        }
    }
}

TEST(WindowFoldSweep, GivesThePlainFoldOfEveryWindow) {
    check_against_plain_fold<EventuallyPolicy, I>();
    check_against_plain_fold<AlwaysPolicy, I>();
    check_against_plain_fold<EventuallyPolicy, double>();
    check_against_plain_fold<AlwaysPolicy, double>();
    check_against_plain_fold<EventuallyPolicy, bool>();
    check_against_plain_fold<AlwaysPolicy, bool>();
}

}  // namespace
}  // namespace wexla
