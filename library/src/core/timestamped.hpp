#pragma once

#include <cstdint>

#include "core/duration.hpp"

namespace wexla {

// A value with its timestamp, packed as the compact records keep them: the
// nanoseconds (always below one second) in 4 bytes, so that a value of up
// to 4 bytes shares their word and the record takes 16 bytes; an 8-byte
// value makes it 24. A plain aggregate, copied whole.
template <typename T>
struct Timestamped {
    std::uint64_t secs;
    std::uint32_t nanos;
    T value;

    static Timestamped of(Duration timestamp, const T& value) {
        return {timestamp.secs, static_cast<std::uint32_t>(timestamp.nanos), value};
    }
    Duration timestamp() const { return {secs, nanos}; }
};

}  // namespace wexla
