#pragma once

#include <cstddef>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "ring_buffer/ring.hpp"

namespace wexla {

// Input steps in the order they arrived, over the shared ring storage.
//
// Unlike RingBuffer nothing here is ordered by time: steps of different
// signals arrive in any order, and each keeps the valid_until it came with.
class ArrivalQueue : public Ring<Step<double>, 4> {
public:
    // Counted from the front (the earliest arrival); aborts with "Out of
    // bounds access" past the back.
    const value_type& operator[](std::size_t i) const { return at(i); }
    const value_type& front() const { return at(0); }
    const value_type& back() const { return at(size() - 1); }

    // Drops steps from the front while their timestamp is earlier than the
    // back step's timestamp minus max_age (zero when max_age reaches back
    // further). The queue is in arrival order, so this stops at the first
    // step that is not that early even when earlier ones lie behind it.
    void prune_older_than(Duration max_age) {
        if (empty()) return;
        const Duration cutoff = saturating_sub(back().timestamp, max_age);
        while (!empty() && front().timestamp < cutoff) drop_front(1);
    }
};

}  // namespace wexla
