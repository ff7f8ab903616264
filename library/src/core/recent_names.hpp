#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "core/interned_name.hpp"

namespace wexla {

// The answers for the few names looked up last, kept in front of a keyed
// hash table that would otherwise be asked once per sample: a monitor sees
// few distinct signals, and a hash of the name is the dearest part of such a
// lookup. A miss (a name not among the last N) asks the table and remembers
// its answer in place of the oldest one.
//
// Key compares with the probe (`key == probe`); a default-made key matches
// nothing. A moved-from cache holds nothing, since its values may point into
// what moved along with it.
template <typename Key, typename Value, std::size_t N = 4>
class RecentNames {
public:
    RecentNames() = default;
    RecentNames(const RecentNames&) = default;
    RecentNames& operator=(const RecentNames&) = default;
    RecentNames(RecentNames&& other) noexcept : entries_(std::move(other.entries_)), next_(other.next_) {
        other.forget();
    }
    RecentNames& operator=(RecentNames&& other) noexcept {
        if (this != &other) {
            entries_ = std::move(other.entries_);
            next_ = other.next_;
            other.forget();
        }
        return *this;
    }
    ~RecentNames() = default;

    // The value remembered for the probe, null when it is not among them.
    template <typename Probe>
    Value* find(const Probe& probe) {
        for (Entry& e : entries_) {
            if (e.key == probe) return &e.value;
        }
        return nullptr;
    }

    void remember(Key key, Value value) {
        entries_[next_] = {std::move(key), std::move(value)};
        next_ = (next_ + 1) % N;
    }

    void forget() {
        entries_ = {};
        next_ = 0;
    }

private:
    struct Entry {
        Key key{};
        Value value{};
    };
    std::array<Entry, N> entries_{};
    std::size_t next_ = 0;  // the entry the next new answer replaces
};

// An interned name by the address and length of its bytes. Those are never
// freed or reused, so the same pair is the same text for the life of the
// process: a hit is always right, and a miss (another text, or the same
// text interned on another thread) asks the table.
struct NameBytes {
    NameBytes() = default;
    explicit NameBytes(InternedName name) : data(name.data()), size(name.size()) {}

    friend bool operator==(const NameBytes& key, InternedName name) {
        return key.data == name.data() && key.size == name.size();
    }

    const char* data = nullptr;  // null: no name (an interned name's bytes are never null)
    std::size_t size = 0;
};

}  // namespace wexla
