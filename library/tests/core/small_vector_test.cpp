#include "core/small_vector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace wexla {
namespace {

using Small = SmallVector<std::uint64_t, 2>;

std::vector<std::uint64_t> contents(const Small& v) { return {v.begin(), v.end()}; }

Small filled(std::uint64_t count) {
    Small v;
    for (std::uint64_t i = 0; i < count; ++i) v.push_back(i * 10);
    return v;
}

// Copies and moves keep the elements whether they live in place (up to two)
// or on the heap; a move leaves its source empty and usable.
TEST(SmallVector, CopiesAndMovesInPlaceAndOnTheHeap) {
    for (std::uint64_t count : {0u, 1u, 2u, 3u, 100u}) {
        SCOPED_TRACE(count);
        const Small original = filled(count);
        std::vector<std::uint64_t> expected;
        for (std::uint64_t i = 0; i < count; ++i) expected.push_back(i * 10);
        EXPECT_EQ(contents(original), expected);
        EXPECT_EQ(original.is_inline(), count <= 2);

        Small copy = original;
        EXPECT_EQ(contents(copy), expected);
        Small moved = std::move(copy);
        EXPECT_EQ(contents(moved), expected);
        EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from vector is empty
        copy.push_back(7);
        EXPECT_EQ(contents(copy), std::vector<std::uint64_t>{7});

        Small assigned = filled(5);
        assigned = moved;
        EXPECT_EQ(contents(assigned), expected);
        assigned = filled(1);
        EXPECT_EQ(contents(assigned), std::vector<std::uint64_t>{0});
        assigned = std::move(moved);
        EXPECT_EQ(contents(assigned), expected);
    }
}

TEST(SmallVector, RoomGrowsAheadAndShrinksBack) {
    Small v = filled(3);
    v.ensure_room(10);
    EXPECT_GE(v.capacity(), 13u);
    const std::uint64_t* room = v.data();
    for (std::uint64_t i = 0; i < 10; ++i) v.push_back(i);
    EXPECT_EQ(v.data(), room);  // the pushes needed no growth
    v.truncate(4);
    v.truncate(9);  // no more than there are
    EXPECT_EQ(contents(v), (std::vector<std::uint64_t>{0, 10, 20, 0}));
    v.shrink_to_fit();
    EXPECT_EQ(v.capacity(), 4u);
    EXPECT_EQ(contents(v), (std::vector<std::uint64_t>{0, 10, 20, 0}));
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 4u);
}

// assign_one leaves one element, in place or on the heap, and keeps the room.
TEST(SmallVector, AssignOneKeepsTheRoom) {
    for (std::uint64_t count : {0u, 1u, 2u, 3u, 100u}) {
        SCOPED_TRACE(count);
        Small v = filled(count);
        const std::size_t capacity = v.capacity();
        const std::uint64_t* storage = v.data();
        v.assign_one(42);
        EXPECT_EQ(contents(v), std::vector<std::uint64_t>{42});
        EXPECT_EQ(v.capacity(), capacity);
        EXPECT_EQ(v.data(), storage);
    }
}

}  // namespace
}  // namespace wexla
