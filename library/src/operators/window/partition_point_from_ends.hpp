#pragma once

#include <cstddef>

namespace wexla {

// The partition search of the temporal operators: the index of the first of
// n positions at which `before` is false, where `before` (index -> bool)
// holds on a prefix of the positions: the same answer as a bisection of the
// whole range, found by galloping inwards from both ends at once (steps of
// 1, 2, 4, ... alternately from the front and from the back) and bisecting
// only the bracket that gallop closes.
//
// The cost is logarithmic in the distance of the answer from the nearer end,
// not in n. The operators look up times that sit near one end of their
// queues (the earliest pending window, the newest sample), so their lookups
// stay constant-time however long a window makes the queues.
//
// Relies on: the prefix property (a queue or cache in ascending time order,
// asked whether a position is earlier than some time). It is not checked
// here: a check would ask `before` more often than the search does, which
// its callers (and its test) count. The sorted insertion checks the order
// of the queue around each time it places.
//
// With kSecondFirst the second position is asked right after the first,
// before the last: for a caller whose answer is most often 1, where it saves
// the look at the back.
//
// The bracket's bisection also serves the sorted insertion that gallops out
// from a hint (insert_sorted_time_near).

// The first index in (lo, hi] at which `before` is false, where before(lo)
// holds and before(hi) does not: the bisection of a bracket.
template <typename Before>
std::size_t bisect_bracket(std::size_t lo, std::size_t hi, Before& before) {
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return hi;
}

// The partition search described at the top of this file.
template <bool kSecondFirst = false, typename Before>
std::size_t partition_point_from_ends(std::size_t n, Before before) {
    if (n == 0 || !before(0)) return 0;
    std::size_t lo = 0;
    if constexpr (kSecondFirst) {
        if (n == 1 || !before(1)) return 1;
        lo = 1;
    }
    if (before(n - 1)) return n;
    // Invariant: before(lo) holds and before(hi) does not; the answer is in (lo, hi].
    std::size_t hi = n - 1;
    for (std::size_t step = 1; step < hi - lo; step *= 2) {
        if (before(lo + step)) {
            lo += step;
        } else {
            hi = lo + step;
            break;
        }
        if (step >= hi - lo) break;
        if (!before(hi - step)) {
            hi -= step;
        } else {
            lo = hi - step;
            break;
        }
    }
    return bisect_bracket(lo, hi, before);
}

}  // namespace wexla
