#pragma once

#include <algorithm>
#include <optional>
#include <utility>

#include "core/duration.hpp"

namespace wexla {

// How far behind its latest time a child's outputs can still change. An
// output for t has both bounds final once the child has reached t + d0 and
// t + d1, but a nested window revises its outputs further back than that:
// an Eventually or Always over a child that revises its output at s returns
// new values down to s - end, its whole depth behind its latest time. And an
// Until returns times as far as phi has reported while psi may lag behind,
// so its outputs change up to its depth plus that lag behind its latest one.
// The lag shows only in the Until's delays, in both of them (and every node
// above passes on at least the smaller of its children's delays), so the
// depth plus the smaller delay bounds the reach; it is never below either
// delay. The sum saturates: a reach past the largest duration is never
// reached, so nothing of that child becomes final (the sum is no bound the
// node's own delays must fit, and aborting here would fail formulas whose
// delays fit).
inline Duration revision_reach(std::pair<Duration, Duration> delays, Duration depth) {
    const Duration lower = std::min(delays.first, delays.second);
    const Duration lagged = depth > saturating_sub(Duration::max(), lower) ? Duration::max() : depth + lower;
    return std::max({lagged, delays.first, delays.second});
}

// How far a child's outputs are final, for the interval-mode evaluations:
// up to its latest settled output, but no later than `reach`
// (revision_reach) behind its latest time. A settled output (one that an
// absorbing operand decided, say) says nothing about the times before it,
// where the child may still report new times or new values; the reach
// bounds how far back that can happen. A node that took a time as final
// before its child stopped revising it would retire it with a provisional
// value for good: a revised value at a cached time schedules nothing.
//
// None while the child has settled nothing (settled none) or has not
// reached the reach: then no time, not even 0, is final yet. (Saturating
// the difference at 0 would take the child's first output at 0 as final,
// and a node would retire it.)
inline std::optional<Duration> settled_frontier(std::optional<Duration> settled, Duration latest, Duration reach) {
    if (!settled || latest < reach) return std::nullopt;
    return std::min(*settled, saturating_sub(latest, reach));
}

// This frontier reads only what the child has returned. It trails the data
// where the child's settled outputs are sparse: a settled output followed by
// a long hold and a later provisional one leaves the held value final while
// the frontier stays at the settled output. Where the node knows how far its
// child's inputs have arrived (input_horizon.hpp), the later of the two
// frontiers counts.

// Whether t lies within a frontier (none: nothing is final).
inline bool within_frontier(Duration t, std::optional<Duration> frontier) { return frontier && t <= *frontier; }

}  // namespace wexla
