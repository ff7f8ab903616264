#pragma once

#include <compare>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/keyed_hash.hpp"

namespace wexla {

// A signal or variable name, stored once per thread and never freed, so the
// reference may be copied, kept and handed to any thread. Names compare,
// hash and order by their bytes, never by address.
class InternedName {
public:
    constexpr InternedName() = default;  // the empty name

    constexpr std::string_view view() const { return {data_, size_}; }
    constexpr const char* data() const { return data_; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }

    // For texts of static storage duration, which live as long as interned ones.
    static constexpr InternedName from_static(std::string_view text) { return InternedName(text.data(), text.size()); }

    friend bool operator==(InternedName a, InternedName b) {
        // Names interned on one thread share their storage: the address check
        // settles most comparisons without reading the bytes.
        return a.size_ == b.size_ && (a.data_ == b.data_ || std::memcmp(a.data_, b.data_, a.size_) == 0);
    }
    friend std::strong_ordering operator<=>(InternedName a, InternedName b) {
        int c = a.view().compare(b.view());  // bytewise, a proper prefix first
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    friend InternedName intern_name(std::string_view text);
    constexpr InternedName(const char* data, std::size_t size) : data_(data), size_(size) {}

    const char* data_ = "";
    std::size_t size_ = 0;
};

// This thread's stored copy of the text (made on first sight of the text).
InternedName intern_name(std::string_view text);

// Hash of a name's bytes under keys drawn at random when the hasher (and so
// the table that holds it) is made.
//
// Transparent: a table can be asked about a plain text without interning it
// (a failed lookup must leave the interner untouched).
class NameHash {
public:
    using is_transparent = void;

    NameHash() : keys_(HashKeys::random()) {}
    std::size_t operator()(InternedName name) const { return keyed_hash(keys_, name.view()); }
    std::size_t operator()(std::string_view text) const { return keyed_hash(keys_, text); }

private:
    HashKeys keys_;
};

// Equality by content, between names and plain texts alike.
struct NameEqual {
    using is_transparent = void;
    bool operator()(InternedName a, InternedName b) const { return a == b; }
    bool operator()(InternedName a, std::string_view b) const { return a.view() == b; }
    bool operator()(std::string_view a, InternedName b) const { return a == b.view(); }
};

using NameSet = std::unordered_set<InternedName, NameHash, NameEqual>;
template <typename V>
using NameMap = std::unordered_map<InternedName, V, NameHash, NameEqual>;

}  // namespace wexla
