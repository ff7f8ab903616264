#pragma once

// A time queue's times, front to back, for comparing with an expected list.

#include <cstddef>
#include <vector>

#include "core/duration.hpp"
#include "ring_buffer/time_queue.hpp"

namespace wexla {

inline std::vector<Duration> contents(const TimeQueue& queue) {
    std::vector<Duration> out;
    for (std::size_t i = 0; i < queue.size(); ++i) out.push_back(queue[i]);
    return out;
}

}  // namespace wexla
