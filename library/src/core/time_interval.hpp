#pragma once

#include <string>

#include "core/duration.hpp"
#include "core/number_text.hpp"

namespace wexla {

// The window of a temporal operator, relative to the time it is evaluated at.
// Parsed formulas always have start <= end; formulas built node by node may
// not, and every consumer accepts start > end without failing.
struct TimeInterval {
    Duration start;
    Duration end;

    friend constexpr bool operator==(const TimeInterval&, const TimeInterval&) = default;
};

// "start, end" in seconds, in the shared number notation: what the temporal
// operators print inside their brackets.
inline void append_interval_bounds(std::string& out, const TimeInterval& interval) {
    append_duration_seconds(out, interval.start);
    out += ", ";
    append_duration_seconds(out, interval.end);
}

}  // namespace wexla
