#include "core/heap_block.hpp"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/address_sanitizer.hpp"

namespace wexla {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Places for released blocks. A stream of batches whose outputs vary in
// size (an Eager monitor gives its verdicts in bursts, which regrow its
// output block) releases blocks of many sizes; with half as many places
// they pushed out the large blocks of an occasional big batch, which then
// mapped all of its memory afresh.
constexpr std::size_t kCachedBlocks = 16;

// Asks for huge pages over the whole huge pages inside the block, never
// beyond it: the neighbouring allocations keep their pages. Advice only.
void advise_huge_pages(void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// This thread's released blocks, oldest first.
class BlockCache {
public:
    ~BlockCache() {
        torn_down = true;
        for (std::size_t i = 0; i < count_; ++i) std::free(blocks_[i].data);
    }

    // The smallest kept block that holds `bytes` with at most a quarter to
    // spare (the room of a block handed out is kept by its new owner),
    // taken out of the cache; null data when there is none.
    HeapBlock take(std::size_t bytes) {
        std::size_t best = count_;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t size = blocks_[i].bytes;
            if (size >= bytes && size - bytes <= bytes / 4 && (best == count_ || size < blocks_[best].bytes)) best = i;
        }
        if (best == count_) return {nullptr, 0};
        const HeapBlock found = blocks_[best];
        remove(best);
        return found;
    }

    // Keeps the block, dropping the oldest ones while it would not fit.
    void keep(HeapBlock block) {
        while (count_ == kCachedBlocks || (count_ > 0 && held_ + block.bytes > kCacheLimit)) {
            std::free(blocks_[0].data);
            remove(0);
        }
        blocks_[count_++] = block;
        held_ += block.bytes;
    }

    static thread_local bool torn_down;

private:
    void remove(std::size_t i) {
        held_ -= blocks_[i].bytes;
        for (std::size_t k = i + 1; k < count_; ++k) blocks_[k - 1] = blocks_[k];
        --count_;
    }

    std::array<HeapBlock, kCachedBlocks> blocks_{};
    std::size_t count_ = 0;
    std::size_t held_ = 0;
};

thread_local bool BlockCache::torn_down = false;

BlockCache* thread_cache() {
    if (BlockCache::torn_down) return nullptr;
    thread_local BlockCache cache;
    return &cache;
}

}  // namespace

HeapBlock allocate_heap_block(std::size_t bytes) {
    if (bytes >= kCachedBlock) {
        if (BlockCache* cache = thread_cache()) {
            if (const HeapBlock found = cache->take(bytes); found.data != nullptr) return found;
        }
    }
    void* data = std::malloc(bytes);
    if (data == nullptr) throw std::bad_alloc();
    if (bytes >= kHugeBlock) advise_huge_pages(data, bytes);
    return {data, bytes};
}

void release_heap_block(void* data, std::size_t bytes) noexcept {
    if (!kAddressSanitized && bytes >= kCachedBlock && bytes <= kCacheLimit) {
        if (BlockCache* cache = thread_cache()) {
            cache->keep({data, bytes});
            return;
        }
    }
    std::free(data);
}

}  // namespace wexla
