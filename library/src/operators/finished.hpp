#pragma once

#include <cstddef>
#include <optional>

#include "core/duration.hpp"

namespace wexla {

// What one evaluation of a composite node finished, for its record to retire.
// The families that keep a queue of pending times (Eventually/Always, Until)
// read final_count; And/Or, which walks its operands' caches instead, reads
// the other two.
struct Finished {
    // The pending times returned as final: always a prefix of the queue.
    std::size_t final_count = 0;
    // The time that becomes the node's last_emitted (none: it stays).
    std::optional<Duration> last_emitted = std::nullopt;
    // How much of the caches to keep at the least beyond the node's depth.
    Duration keep_at_least = Duration::zero();
};

}  // namespace wexla
