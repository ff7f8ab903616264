#include "operators/window/partition_point_from_ends.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace wexla {
namespace {

// Every split point of every length up to 70 gives the bisection's answer,
// with the second position asked first or not, and the gallop looks only
// inside the range.
TEST(PartitionPointFromEnds, AgreesWithBisectionEverywhere) {
    for (std::size_t n = 0; n <= 70; ++n) {
        for (std::size_t split = 0; split <= n; ++split) {
            std::vector<int> values(n);
            for (std::size_t i = 0; i < n; ++i) values[i] = i < split ? 0 : 1;
            const auto expected = static_cast<std::size_t>(
                std::partition_point(values.begin(), values.end(), [](int v) { return v == 0; }) - values.begin());
            const auto before = [&](std::size_t i) {
                EXPECT_LT(i, n);
                return values.at(i) == 0;
            };
            EXPECT_EQ(partition_point_from_ends(n, before), expected) << "n " << n << " split " << split;
            EXPECT_EQ(partition_point_from_ends<true>(n, before), expected) << "n " << n << " split " << split;
        }
    }
}

// Near either end of a long range the search looks at a handful of positions.
TEST(PartitionPointFromEnds, CostFollowsTheDistanceFromTheNearerEnd) {
    const std::size_t n = 1 << 20;
    for (std::size_t split : {std::size_t{1}, std::size_t{2}, std::size_t{5}, n - 5, n - 1}) {
        std::size_t probes = 0;
        const std::size_t found = partition_point_from_ends(n, [&](std::size_t i) {
            ++probes;
            return i < split;
        });
        EXPECT_EQ(found, split);
        EXPECT_LE(probes, 12u) << "split " << split;
    }
}

}  // namespace
}  // namespace wexla
