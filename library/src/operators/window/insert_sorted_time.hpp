#pragma once

#include <algorithm>
#include <cstddef>

#include "core/duration.hpp"
#include "operators/window/partition_point_from_ends.hpp"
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

// As insert_sorted_time, with the search for t's place galloping out from
// index `hint` (any value is correct; a near one is quick): the cost is
// logarithmic in the distance from the hint, where the plain search's is in
// the distance from the nearer end. For a run of times each a little later
// than the last, such as every new sample time less a window's start, the
// index of the last one is the hint. Returns t's index.
inline std::size_t insert_sorted_time_near(TimeQueue& times, Duration t, std::size_t hint) {
    const std::size_t n = times.size();
    if (n == 0 || times.back() < t) {
        times.push_back(t);
        return n;
    }
    // Bracket t's place in (lo, hi]: times[lo] < t <= times[hi], with lo = -1
    // standing for "before the front" as lo_open.
    std::size_t hi = std::min(hint, n - 1);
    std::size_t lo = 0;
    bool lo_open = true;
    if (times[hi] < t) {
        lo = hi;
        lo_open = false;
        for (std::size_t step = 1;; step *= 2) {
            hi = std::min(lo + step, n - 1);  // times[n - 1] >= t
            if (!(times[hi] < t)) break;
            lo = hi;
        }
    } else {
        for (std::size_t step = 1; hi > 0; step *= 2) {
            const std::size_t probe = hi > step ? hi - step : 0;
            if (times[probe] < t) {
                lo = probe;
                lo_open = false;
                break;
            }
            hi = probe;
        }
    }
    // Bisect: the first index in (lo, hi] whose time is not earlier than t.
    std::size_t first = lo_open ? 0 : lo + 1;
    while (first < hi) {
        const std::size_t mid = first + (hi - first) / 2;
        if (times[mid] < t) {
            first = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (times[hi] != t) times.insert(hi, t);
    return hi;
}

}  // namespace wexla
