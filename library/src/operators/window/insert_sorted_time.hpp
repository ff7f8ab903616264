#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "core/duration.hpp"
#include "operators/window/partition_point_from_ends.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

// The sorted insertion of the temporal operators' pending evaluation times:
// a TimeQueue keeps no order of its own, and these keep it strictly
// ascending, which the operators' passes over the queue (earliest first)
// and their searches in it rely on.
//
// Relies on: the queue strictly ascending before each insertion (every
// time in it came in through these).

// Debug check: the times at i and next to it are strictly ascending.
inline bool ascending_around(const TimeQueue& times, std::size_t i) {
    return (i == 0 || times[i - 1] < times[i]) && (i + 1 >= times.size() || times[i] < times[i + 1]);
}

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
    assert(times[i] == t && ascending_around(times, i));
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
    const auto before = [&](std::size_t k) { return times[k] < t; };
    // Bracket t's place in (lo, hi]: times[lo] < t <= times[hi]. Where no
    // time is earlier than t, the gallop down ends at the front, hi = 0,
    // which is then t's place.
    std::size_t hi = std::min(hint, n - 1);
    std::size_t lo = 0;
    bool bracketed = false;
    if (before(hi)) {
        lo = hi;
        bracketed = true;
        for (std::size_t step = 1;; step *= 2) {
            hi = std::min(lo + step, n - 1);  // times[n - 1] >= t
            if (!before(hi)) break;
            lo = hi;
        }
    } else {
        for (std::size_t step = 1; hi > 0; step *= 2) {
            const std::size_t probe = hi > step ? hi - step : 0;
            if (before(probe)) {
                lo = probe;
                bracketed = true;
                break;
            }
            hi = probe;
        }
    }
    if (bracketed) hi = bisect_bracket(lo, hi, before);
    if (times[hi] != t) times.insert(hi, t);
    assert(times[hi] == t && ascending_around(times, hi));
    return hi;
}

}  // namespace wexla
