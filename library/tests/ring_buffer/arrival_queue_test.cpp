/*
 * Tests a queue of steps that keeps them in arrival order rather than time order. Pruning cuts at
 * the back step's timestamp minus the age and drops only from the front, stopping at the first
 * step that is not older than the cut. Steps are built through `at`, which fixes the signal and
 * leaves validity open, so only timestamps and values vary. A randomized run checks the queue
 * against std::deque while the storage wraps.
 */
#include "ring_buffer/arrival_queue.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "test_support.hpp"

namespace wexla {
namespace {

// A step of signal "x" at whole seconds with open validity; the value defaults to 0 for tests that
// compare only times.
Step<double> at(std::uint64_t secs, double value = 0.0) {
    return {intern_name("x"), value, Duration::from_secs(secs), Duration::max()};
}

// Timestamps in whole seconds, front to back, in the order the queue's iteration yields them.
std::vector<std::uint64_t> times(const ArrivalQueue& q) {
    std::vector<std::uint64_t> out;
    for (const Step<double>& s : q) out.push_back(s.timestamp.secs);
    return out;
}

struct PruneCase {
    const char* name;
    std::vector<std::uint64_t> arrivals;  // timestamps in arrival order
    std::uint64_t max_age;
    std::vector<std::uint64_t> kept;
};

TEST(ArrivalQueue, PruneDropsFromTheFrontUntilARecentStep) {
    // With {1, 5, 2, 6} and age 2, the cut is 6 - 2 = 4: 1 goes, 5 is not below 4, so dropping
    // stops and 2 stays behind it. With {5, 6, 2} and age 0, the cut is 2, and the front step 5
    // already stops it.
    const PruneCase cases[] = {
        {"empty", {}, 1, {}},
        {"in order", {1, 2, 3, 4}, 1, {3, 4}},
        {"a step at the cut stays", {1, 2, 3}, 1, {2, 3}},
        {"max age beyond the newest time", {1, 2, 3}, 10, {1, 2, 3}},
        // Arrival order, not time order: the cut follows the back step, and
        // dropping stops at the first step that is recent enough.
        {"stops at the first recent step", {1, 5, 2, 6}, 2, {5, 2, 6}},
        {"cut from the back even when it is early", {5, 6, 2}, 0, {5, 6, 2}},
        {"earlier steps behind a recent one stay", {9, 1, 2, 9}, 0, {9, 1, 2, 9}},
    };
    for (const PruneCase& c : cases) {
        ArrivalQueue q;
        for (std::uint64_t t : c.arrivals) q.push_back(at(t));
        q.prune_older_than(Duration::from_secs(c.max_age));
        EXPECT_EQ(times(q), c.kept) << c.name;
    }
}

TEST(ArrivalQueue, KeepsStepsAsTheyCame) {
    ArrivalQueue q;
    Step<double> s{intern_name("y"), 2.5, Duration::from_secs(3), Duration::from_secs(4)};
    q.push_back(s);
    q.push_back(at(1));
    EXPECT_EQ(q.front().signal.view(), "y");
    EXPECT_EQ(q.front().valid_until, Duration::from_secs(4));  // nothing rewrites validity
    EXPECT_EQ(q.back().timestamp, Duration::from_secs(1));
    // Two steps are held, so index 2 is past the end; the access aborts, and abort_text returns
    // its message.
    EXPECT_EQ(abort_text([&] { (void)q[2]; }), "Out of bounds access");
}

// Against std::deque through random pushes, pops, prunes, clears and copies,
// with the ring wrapping around many times.
TEST(ArrivalQueue, BehavesAsADeque) {
    // A fixed seed makes any failing round reproducible.
    std::mt19937_64 rng(5);
    ArrivalQueue q;
    std::deque<Step<double>> model;
    std::size_t largest = 0;
    for (int round = 0; round < 20000; ++round) {
        // Weights are 55% push, 30% pop, 12% prune, 1% clear and 2% copy, so the queue grows on
        // average and wraps its storage repeatedly.
        const int op = std::uniform_int_distribution<int>(0, 99)(rng);
        if (op < 55) {
            // Timestamps from 0 to 50 arrive unsorted, and the round number as value tells equal
            // timestamps apart.
            Step<double> s = at(std::uniform_int_distribution<std::uint64_t>(0, 50)(rng), round);
            q.push_back(s);
            model.push_back(s);
        } else if (op < 85) {
            if (!model.empty()) {
                q.pop_front();
                model.pop_front();
            }
        } else if (op < 97) {
            const Duration age = Duration::from_secs(std::uniform_int_distribution<std::uint64_t>(0, 20)(rng));
            q.prune_older_than(age);
            if (!model.empty()) {
                // Saturating keeps the cut at zero when the age exceeds the back timestamp: back 3
                // and age 10 give cut 0, and nothing is removed.
                const Duration cut = saturating_sub(model.back().timestamp, age);
                while (!model.empty() && model.front().timestamp < cut) model.pop_front();
            }
        } else if (op < 98) {
            const std::size_t room = q.capacity();
            q.clear();
            model.clear();
            EXPECT_EQ(q.capacity(), room);
        } else {
            // The copy must keep the same storage size, and moving it back exercises move
            // assignment over the original.
            ArrivalQueue copy(q);
            EXPECT_EQ(copy.capacity(), q.capacity());
            q = std::move(copy);
        }
        largest = std::max(largest, model.size());
        ASSERT_EQ(q.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(q[i].timestamp, model[i].timestamp);
            ASSERT_EQ(q[i].value, model[i].value);
        }
    }
    // No clear, copy or pop left the storage below the most steps held at once.
    EXPECT_GE(q.capacity(), largest);
}

}  // namespace
}  // namespace wexla
