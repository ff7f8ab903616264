// The two-stacks window against folding what it holds, in order.

#include "operators/window/two_stacks_window.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <utility>

namespace wexla {
namespace {

// A combine that is associative but neither commutative nor invertible:
// the concatenation of texts.
struct Concatenation {
    using Element = std::string;
    static Element combine(const Element& x, const Element& y) { return x + y; }
};

TEST(TwoStacksWindow, FoldsWhatItHoldsInOrder) {
    std::mt19937_64 rng(3);
    TwoStacksWindow<Concatenation> window;
    std::deque<std::pair<std::uint64_t, std::string>> held;
    std::uint64_t next_time = 1;
    for (int round = 0; round < 20000; ++round) {
        if (rng() % 3 != 0) {
            const std::string e(1, static_cast<char>('a' + rng() % 26));
            window.push(Duration::from_nanos(next_time), e);
            held.emplace_back(next_time, e);
            next_time += 1 + rng() % 3;
        } else {
            const std::uint64_t through = held.empty() ? next_time : held.front().first + rng() % 6;
            window.drop_through(Duration::from_nanos(through));
            while (!held.empty() && held.front().first <= through) held.pop_front();
        }
        if (rng() % 50 == 0) {
            window.clear();
            held.clear();
        }
        std::string expected;
        for (const auto& [t, e] : held) expected += e;
        ASSERT_EQ(window.empty(), held.empty());
        ASSERT_EQ(window.fold().value_or(""), expected) << "round " << round;
        if (!held.empty()) {
            ASSERT_EQ(window.newest(), Duration::from_nanos(held.back().first));
        }
    }
}

}  // namespace
}  // namespace wexla
