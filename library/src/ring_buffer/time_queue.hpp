#pragma once

#include "core/duration.hpp"
#include "ring_buffer/ring.hpp"

namespace wexla {

// The pending evaluation times of the temporal operators, over the shared
// ring storage. The queue keeps no order of its own: callers keep it
// ascending (`insert_sorted_time`).
using TimeQueue = Ring<Duration, 8>;

}  // namespace wexla
