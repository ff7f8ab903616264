#include "operators/window/insert_sorted_time.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "ring_buffer/time_queue_contents.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

TEST(InsertSortedTime, KeepsTheQueueStrictlyAscending) {
    auto s = [](std::uint64_t secs) { return Duration::from_secs(secs); };
    struct Case {
        std::vector<Duration> before;
        Duration t;
        std::vector<Duration> after;
    };
    const Case cases[] = {
        {{}, s(3), {s(3)}},
        {{s(1), s(3)}, s(5), {s(1), s(3), s(5)}},        // after the newest: appended
        {{s(1), s(3)}, s(3), {s(1), s(3)}},              // equal to the newest
        {{s(1), s(3)}, s(2), {s(1), s(2), s(3)}},        // inside
        {{s(1), s(3)}, s(0), {s(0), s(1), s(3)}},        // before the front
        {{s(1), s(2), s(3)}, s(2), {s(1), s(2), s(3)}},  // present inside
        {{s(1), s(2), s(3)}, s(1), {s(1), s(2), s(3)}},  // present at the front
    };
    for (const Case& c : cases) {
        TimeQueue queue;
        for (Duration t : c.before) queue.push_back(t);
        insert_sorted_time(queue, c.t);
        EXPECT_EQ(contents(queue), c.after) << debug_duration(c.t);
    }
}

// Random insertions by `insert(queue, t, random)`, with the front dropped
// now and then so that the ring wraps, against an ordered set.
template <typename Insert>
void check_against_an_ordered_set(unsigned seed, Insert insert) {
    std::mt19937 random(seed);
    TimeQueue queue;
    std::set<Duration> model;
    for (int round = 0; round < 20000; ++round) {
        if (random() % 8 == 0 && !model.empty()) {
            const std::size_t n = random() % (model.size() + 1);
            queue.drop_front(n);
            model.erase(model.begin(), std::next(model.begin(), static_cast<std::ptrdiff_t>(n)));
        }
        const Duration t = Duration::from_millis(random() % 400);
        insert(queue, t, random);
        model.insert(t);
        ASSERT_EQ(contents(queue), std::vector<Duration>(model.begin(), model.end())) << "round " << round;
    }
}

TEST(InsertSortedTime, MatchesAnOrderedSet) {
    check_against_an_ordered_set(11, [](TimeQueue& queue, Duration t, std::mt19937&) { insert_sorted_time(queue, t); });
}

// The hinted insertion: any hint gives the same queue, and the returned
// index is the time's.
TEST(InsertSortedTimeNear, MatchesAnOrderedSetWhateverTheHint) {
    std::size_t hint = 0;
    check_against_an_ordered_set(12, [&](TimeQueue& queue, Duration t, std::mt19937& random) {
        // The last index most of the time, as the scheduling passes it;
        // anything now and then, beyond the queue too.
        if (random() % 4 == 0) hint = random() % (queue.size() + 3);
        hint = insert_sorted_time_near(queue, t, hint);
        ASSERT_EQ(queue[hint], t);
    });
}

}  // namespace
}  // namespace wexla
