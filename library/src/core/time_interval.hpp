#pragma once

#include "core/duration.hpp"

namespace wexla {

// The window of a temporal operator, relative to the time it is evaluated at.
// Parsed formulas always have start <= end; formulas built node by node may
// not, and every consumer accepts start > end without failing.
struct TimeInterval {
    Duration start;
    Duration end;

    friend constexpr bool operator==(const TimeInterval&, const TimeInterval&) = default;
};

}  // namespace wexla
