// The per-thread table behind intern_name.

#include <atomic>
#include <cstdlib>
#include <new>
#include <unordered_set>

#include "core/fatal_error.hpp"
#include "core/interned_name.hpp"

namespace wexla {

namespace {

// Texts live in blocks that are never freed. Every block is pushed onto one
// process-wide list, so that the texts of threads that have ended stay
// reachable (and leak checkers see them as such).
struct TextBlock {
    // Header of each allocation; the payload follows it directly in the same malloc'd memory.
    TextBlock* next;
};

std::atomic<TextBlock*> g_blocks{nullptr};

constexpr std::size_t kBlockSize = 4096;

// Pushes the block onto g_blocks with a compare-exchange loop so that threads may push at once,
// since a failed exchange reloads block->next with the current head; returns the area just past
// the header.
char* allocate_block(std::size_t payload) {
    void* raw = std::malloc(sizeof(TextBlock) + payload);
    if (raw == nullptr) throw std::bad_alloc();
    auto* block = static_cast<TextBlock*>(raw);
    block->next = g_blocks.load(std::memory_order_relaxed);
    while (!g_blocks.compare_exchange_weak(block->next, block, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return reinterpret_cast<char*>(block + 1);
}

class NameInterner {
public:
    ~NameInterner() { torn_down = true; }

    // A nested call made during this one on the same thread ends the process through fatal.
    std::string_view intern(std::string_view text) {
        if (borrowed_) fatal("name interner already borrowed");
        borrowed_ = true;
        std::string_view result;
        if (auto found = texts_.find(text); found != texts_.end()) {
            result = *found;
        } else {
            result = std::string_view(store(text), text.size());
            // The set keeps views of the stored copy, never of the caller's text, so entries stay
            // valid after the caller's buffer is gone.
            texts_.insert(result);
        }
        borrowed_ = false;
        return result;
    }

    static thread_local bool torn_down;

private:
    const char* store(std::string_view text) {
        // Texts over a quarter of a block (over 1024 bytes) get a block of their own, which leaves
        // the current block's room for later short texts.
        if (text.size() > kBlockSize / 4) {
            char* own = allocate_block(text.size());
            std::memcpy(own, text.data(), text.size());
            return own;
        }
        // Without room, the current block's tail is left unused and a fresh block is started;
        // next_ and end_ both start null, so the first text always starts one.
        if (static_cast<std::size_t>(end_ - next_) < text.size()) {
            next_ = allocate_block(kBlockSize);
            end_ = next_ + kBlockSize;
        }
        char* at = next_;
        std::memcpy(at, text.data(), text.size());
        next_ += text.size();
        return at;
    }

    std::unordered_set<std::string_view, NameHash> texts_;  // stored copies, by content
    char* next_ = nullptr;
    char* end_ = nullptr;
    bool borrowed_ = false;
};

thread_local bool NameInterner::torn_down = false;

}  // namespace

// Once the thread-local interner has been destroyed, torn_down makes a late call fatal instead of
// touching a dead object.
InternedName intern_name(std::string_view text) {
    if (text.empty()) return {};
    if (NameInterner::torn_down) fatal("name interner used while its thread is being torn down");
    thread_local NameInterner interner;
    std::string_view stored = interner.intern(text);
    return InternedName(stored.data(), stored.size());
}

}  // namespace wexla
