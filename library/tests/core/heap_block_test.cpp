#include "core/heap_block.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>

#include "core/address_sanitizer.hpp"

namespace wexla {
namespace {

// A released block of the cached sizes comes back for a request it serves
// with at most a quarter to spare, on the thread that released it; small
// blocks, and requests far smaller than a kept block, get blocks of their
// own.
TEST(HeapBlock, ReleasedLargeBlocksServeSimilarRequests) {
    if (kAddressSanitized) GTEST_SKIP() << "under AddressSanitizer every released block is freed";
    const std::size_t size = kCachedBlock * 4;
    HeapBlock block = allocate_heap_block(size);
    ASSERT_GE(block.bytes, size);
    std::memset(block.data, 1, size);
    void* const kept = block.data;
    release_heap_block(block.data, block.bytes);

    const HeapBlock much_smaller = allocate_heap_block(size / 2);
    EXPECT_NE(much_smaller.data, kept);
    const HeapBlock similar = allocate_heap_block(size - size / 8);
    EXPECT_EQ(similar.data, kept);
    EXPECT_EQ(similar.bytes, size);  // the whole block's room, for its new owner

    // Any thread may release a block; that thread keeps it, and frees what
    // it keeps when it ends.
    std::thread([&] {
        release_heap_block(similar.data, similar.bytes);
        const HeapBlock again = allocate_heap_block(size);
        EXPECT_EQ(again.data, kept);
        release_heap_block(again.data, again.bytes);
    }).join();

    const HeapBlock small = allocate_heap_block(64);
    release_heap_block(small.data, small.bytes);
    release_heap_block(much_smaller.data, much_smaller.bytes);
}

// A large block stays kept while a dozen smaller blocks of different sizes
// come and go beside it, as they do for batches whose outputs vary.
TEST(HeapBlock, ALargeBlockOutlastsManySmallerOnes) {
    if (kAddressSanitized) GTEST_SKIP() << "under AddressSanitizer every released block is freed";
    const std::size_t large = kCachedBlock * 64;
    const HeapBlock block = allocate_heap_block(large);
    void* const kept = block.data;
    release_heap_block(block.data, block.bytes);

    HeapBlock smaller[12];
    for (std::size_t i = 0; i < 12; ++i) smaller[i] = allocate_heap_block(kCachedBlock + i * kCachedBlock / 2);
    for (const HeapBlock& b : smaller) release_heap_block(b.data, b.bytes);

    const HeapBlock again = allocate_heap_block(large);
    EXPECT_EQ(again.data, kept);
    release_heap_block(again.data, again.bytes);
}

}  // namespace
}  // namespace wexla
