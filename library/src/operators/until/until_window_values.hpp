#pragma once

#include "operators/output_value.hpp"

namespace wexla {

// What the Rosi evaluation finds of one until window, by the walk or by the
// sweep: the until value, and phi's running conjunction at the last
// candidate where psi is still final, which widens the value of a window
// not yet complete (only its upper bound is read).
template <OutputValueType T>
struct UntilWindowValues {
    T until;
    T meet_where_psi_unknown;
};

}  // namespace wexla
