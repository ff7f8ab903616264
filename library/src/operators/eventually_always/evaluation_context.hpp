#pragma once

#include <optional>
#include <utility>

#include "core/duration.hpp"
#include "core/time_interval.hpp"

namespace wexla {

// What one evaluation pass of an Eventually or Always node may assume about
// its child's data. The node makes one before and one after it takes in its
// child's new outputs.
struct EvaluationContext {
    // Only pending times strictly earlier than this are evaluated (none: all).
    std::optional<Duration> limit;
    // The node's mark: windows starting at or before it are folded over all of
    // their samples, because the cache may break the wedge order up to there.
    std::optional<Duration> monotone_after;
    const TimeInterval& interval;
    // The child's data is present up to here: a value held at a window start
    // later than this is unknown. The Delayed and Eager passes take it as
    // final as far as it is present.
    Duration known_until;
    // The child's data is final up to here, for the interval pass: the
    // window [t + start, t + end] is complete once t + end is not later than
    // this. The child's settled frontier, none while nothing is final.
    std::optional<Duration> settled_until;
    // The child's decision_delays of this call, for the interval pass (zero
    // in the other modes, which read none).
    std::pair<Duration, Duration> child_delays;
};

}  // namespace wexla
