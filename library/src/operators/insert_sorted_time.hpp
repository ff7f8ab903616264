#pragma once

#include "core/duration.hpp"
#include "ring_buffer/partition_point_from_ends.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// Adds t to a strictly ascending queue of times unless it is there already;
// the queue stays strictly ascending. A time later than the newest one (the
// usual case: a new sample's own time) is appended without a search.
inline void insert_sorted_time(TimeQueue& times, Duration t) {
    if (times.empty() || times.back() < t) {
        times.push_back(t);
        return;
    }
    if (times.back() == t) return;
    // t is earlier than the back, so its place is inside the queue.
    const std::size_t i = partition_point_from_ends(times.size(), [&](std::size_t k) { return times[k] < t; });
    if (times[i] != t) times.insert(i, t);
}

}  // namespace wexla
