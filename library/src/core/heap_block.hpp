#pragma once

#include <cstddef>

namespace wexla {

// Heap blocks for growable storage of plain records (SmallVector), with the
// two things that make large outputs cheap where mapping fresh memory is
// dear (on some virtual machines a fresh 4 KiB page costs about 10 µs, more
// than writing it):
// - a block of kHugeBlock bytes or more that comes fresh from the system is
//   advised for huge pages before it is first touched, one fault per 2 MiB;
// - a released block of kCachedBlock bytes or more is kept for reuse by the
//   releasing thread, a few of them up to kCacheLimit bytes in all, so a
//   stream of batches, each dropping its output before the next arrives,
//   reuses memory that is already mapped.
// Blocks may move between threads: any thread may release any block.
struct HeapBlock {
    void* data;
    std::size_t bytes;  // at least what was asked for; a cached block may be larger
};

inline constexpr std::size_t kHugeBlock = std::size_t{2} << 20;
inline constexpr std::size_t kCachedBlock = std::size_t{64} << 10;
inline constexpr std::size_t kCacheLimit = std::size_t{64} << 20;

// A block of at least `bytes` (not zero); throws std::bad_alloc.
HeapBlock allocate_heap_block(std::size_t bytes);

// Gives back a block; `bytes` is no more than the block was allocated with.
void release_heap_block(void* data, std::size_t bytes) noexcept;

}  // namespace wexla
