/*
 * Holds this thread's installed interruption check and turns a positive answer into a thrown
 * Interrupted.
 */
#include "core/interruption.hpp"

namespace wexla {

namespace detail {
thread_local constinit InterruptionCheck interruption_check = nullptr;
}  // namespace detail

void poll_interruption() {
    const InterruptionCheck check = detail::interruption_check;
    if (check != nullptr && check()) throw Interrupted{};
}

}  // namespace wexla
