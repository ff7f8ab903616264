#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wexla {

// Keys of one hash table, drawn at random when the table is made, so that the
// layout of a table (and the iteration order of the sets and maps built on it)
// cannot be predicted from the names put in.
struct HashKeys {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;

    static HashKeys random();
};

// SipHash-1-3 of the bytes under the given keys.
std::uint64_t keyed_hash(const HashKeys& keys, std::string_view bytes);

}  // namespace wexla
