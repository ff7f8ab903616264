#include "core/small_vector.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace wexla {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(void* block, std::size_t bytes) {
    if (bytes < 2 * kHugePage) return;
    // Only whole huge pages inside the block: the advice must not reach the
    // neighbouring allocations.
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last <= first) return;
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace wexla
