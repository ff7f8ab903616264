#pragma once

#include <optional>

#include "core/duration.hpp"

namespace wexla {

// What the Eager And/Or last found of an unbroken run of absorbing samples in
// one operand's cache: the samples from the one at `first` to the one at
// `last` are absorbing, each starts within the validity of the one before,
// and none is later than the operand's latest time then (which only grows).
// The next call continues the run from `last` instead of walking it again.
// It holds until a child output lands at or before the back of that cache
// (which may change those samples) or the node is reset; pruning, which takes
// samples from the front only, leaves the rest of the run as it was.
struct AbsorbingRunMemo {
    std::optional<Duration> first;
    std::optional<Duration> last;
};

}  // namespace wexla
