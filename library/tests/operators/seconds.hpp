#pragma once

// Times and windows written in seconds, for tables of cases.

#include "core/duration.hpp"
#include "core/time_interval.hpp"

namespace wexla {

inline Duration at(double seconds) { return seconds_to_duration(seconds); }
inline TimeInterval window(double start, double end) { return {at(start), at(end)}; }

}  // namespace wexla
