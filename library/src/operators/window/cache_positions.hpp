#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "core/duration.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// Where a structure derived from a sample cache stands in it between
// updates. A position counts the samples ever dropped from the cache's front
// plus an index, so it survives pruning; the generation changes whenever a
// sample the derived structure may have read changes in place: an insertion
// before the back, a new value at a cached timestamp, a clear. A structure
// built at another generation must be rebuilt. Appends after the back
// change neither.
//
// The derived structures keep forward cursors: each is where a scan resumes,
// never beyond what it has to read next. A cursor left behind the front
// (its structure skipped a while) resumes at the front: the samples it had
// not reached were dropped, and pruning drops only samples before the
// earliest pending window, which no cursor needs.
//
// Users: the Until sweeps and the Eager Until cursors, whose state lives
// across updates.
//
// Relies on: the owner of the cache counting every sample dropped from its
// front in `dropped` and starting a new generation on every change in place
// (and on a clear), and each derived structure rebuilding before it reads a
// cache of another generation. A cursor then never points more than one
// past the back.
struct CachePositions {
    std::uint64_t generation = 0;
    std::uint64_t dropped = 0;

    std::uint64_t position(std::size_t index) const { return dropped + index; }
    std::size_t index(std::uint64_t position) const {
        return position < dropped ? 0 : static_cast<std::size_t>(position - dropped);
    }
};

// A cache with its positions, as a derived structure reads it.
template <typename T>
struct PositionedCache {
    const RingBuffer<T>& samples;
    const CachePositions& positions;
};

// Moves a forward cursor (a position) on to the first sample later than x,
// and returns that sample's index.
template <typename T>
std::size_t advance_past(PositionedCache<T> cache, std::uint64_t& cursor, Duration x) {
    std::size_t i = cache.positions.index(cursor);
    assert(i <= cache.samples.size());
    while (i < cache.samples.size() && cache.samples[i].timestamp <= x) ++i;
    cursor = cache.positions.position(i);
    return i;
}

}  // namespace wexla
