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
    // The latest settled child output (none before the first): the interval
    // pass takes the child's data as final only up to min(known_until, it),
    // and no further than the child's delays allow.
    std::optional<Duration> child_settled;
    // The child's decision_delays of this call (read by the interval pass).
    std::pair<Duration, Duration> child_delays;
};

}  // namespace wexla
