#pragma once

#include <algorithm>
#include <utility>

#include "core/duration.hpp"

namespace wexla {

// How far a child's outputs are final, for the interval-mode evaluations:
// up to its latest settled output, but no later than its own decision
// delays allow behind its latest time. A settled output (one that an
// absorbing operand decided, say) says nothing about the times before it,
// where the child may still report new times with other values; the delays
// bound how late that can happen: an output for t has both bounds final
// once the child has reached t + d0 and t + d1.
inline Duration settled_frontier(Duration settled, Duration latest, std::pair<Duration, Duration> delays) {
    return std::min(settled, saturating_sub(latest, std::max(delays.first, delays.second)));
}

}  // namespace wexla
