#pragma once

#include <cstdint>

#include "core/duration.hpp"
#include "operators/window/cache_positions.hpp"

namespace wexla {

// What an until sweep's derived state was built against: the generation of
// each operand's cache, and the last pending time it served. The state may
// go on from there only while neither cache changed in place and the
// pending times keep ascending; otherwise it is rebuilt from the caches.
class UntilSweepStamp {
public:
    template <typename T>
    bool follows(PositionedCache<T> left, PositionedCache<T> right, Duration t) const {
        return rebuilds_ != 0 && left.positions.generation == left_generation_ &&
               right.positions.generation == right_generation_ && t >= last_t_;
    }

    template <typename T>
    void rebuilt(PositionedCache<T> left, PositionedCache<T> right) {
        ++rebuilds_;
        left_generation_ = left.positions.generation;
        right_generation_ = right.positions.generation;
    }

    void served(Duration t) { last_t_ = t; }

    // How often the state was built from the caches (the first time too).
    std::uint64_t rebuilds() const { return rebuilds_; }

private:
    std::uint64_t rebuilds_ = 0;
    std::uint64_t left_generation_ = 0;
    std::uint64_t right_generation_ = 0;
    Duration last_t_;
};

}  // namespace wexla
