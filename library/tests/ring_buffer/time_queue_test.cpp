/*
 * Tests TimeQueue, a ring of Durations that supports push_back, insert at an index and drop_front.
 * Random operations are compared with std::deque over many wrap-arounds, reading contents front to
 * back through contents(). A second test checks that storage starts empty, survives clear and is
 * copied at the same size.
 */
#include "ring_buffer/time_queue.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "ring_buffer/time_queue_contents.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

// Every operation against std::deque, over many wrap-arounds of the ring.
TEST(TimeQueue, BehavesAsADequeAcrossWrapArounds) {
    std::mt19937 random(7);
    TimeQueue queue;
    std::deque<Duration> model;
    for (int round = 0; round < 20000; ++round) {
        // Nanosecond times below 1000 repeat often, and the queue is not required to keep them
        // ordered.
        const Duration t = Duration::from_nanos(random() % 1000);
        switch (random() % 4) {
            case 0:
            case 1:
                queue.push_back(t);
                model.push_back(t);
                break;
            case 2: {
                // Indexes run up to size inclusive, so inserting at the end is covered.
                const std::size_t i = random() % (model.size() + 1);
                queue.insert(i, t);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), t);
                break;
            }
            default: {
                // At most half the elements are dropped, so the queue grows overall; on an empty
                // queue the count is 0.
                const std::size_t n = model.empty() ? 0 : random() % (model.size() / 2 + 1);
                queue.drop_front(n);
                model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(n));
            }
        }
        ASSERT_EQ(contents(queue), std::vector<Duration>(model.begin(), model.end())) << "round " << round;
        if (!model.empty()) {
            ASSERT_EQ(queue.front(), model.front());
            ASSERT_EQ(queue.back(), model.back());
        }
    }
}

TEST(TimeQueue, RoomStartsAtZeroAndSurvivesClearAndCopies) {
    TimeQueue queue;
    EXPECT_EQ(queue.capacity(), 0u);
    for (std::uint64_t i = 0; i < 9; ++i) queue.push_back(Duration::from_secs(i));
    const std::size_t room = queue.capacity();
    EXPECT_GE(room, 9u);

    queue.drop_front(5);  // the copy starts mid-ring
    const TimeQueue copy = queue;
    // Copying a queue whose front is mid-ring keeps the same room and the same order.
    EXPECT_EQ(copy.capacity(), room);
    EXPECT_EQ(contents(copy), contents(queue));

    queue.clear();
    EXPECT_TRUE(queue.empty());
    // Clearing keeps the storage, and the earlier copy still holds its four times.
    EXPECT_EQ(queue.capacity(), room);
    EXPECT_EQ(copy.size(), 4u);
}

}  // namespace
}  // namespace wexla
