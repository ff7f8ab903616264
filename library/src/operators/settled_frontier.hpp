#pragma once

#include <algorithm>
#include <optional>
#include <utility>

#include "core/duration.hpp"

namespace wexla {

// How far behind its latest time a child's outputs can still change: the
// larger of its decision delays.
inline Duration decision_reach(std::pair<Duration, Duration> delays) { return std::max(delays.first, delays.second); }

// How far a child's outputs are final, for the interval-mode evaluations:
// up to its latest settled output, but no later than its own decision
// delays allow behind its latest time. A settled output (one that an
// absorbing operand decided, say) says nothing about the times before it,
// where the child may still report new times with other values; the delays
// bound how late that can happen: an output for t has both bounds final
// once the child has reached t + d0 and t + d1.
//
// None while the child has settled nothing (settled none) or has not
// reached the larger delay: then no time, not even 0, is final yet.
// (Saturating the difference at 0 would take the child's first output at 0
// as final, and a node would retire it.)
inline std::optional<Duration> settled_frontier(std::optional<Duration> settled, Duration latest,
                                                std::pair<Duration, Duration> delays) {
    const Duration reach = decision_reach(delays);
    if (!settled || latest < reach) return std::nullopt;
    return std::min(*settled, saturating_sub(latest, reach));
}

// Whether t lies within a frontier (none: nothing is final).
inline bool within_frontier(Duration t, std::optional<Duration> frontier) { return frontier && t <= *frontier; }

}  // namespace wexla
