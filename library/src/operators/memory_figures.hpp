#pragma once

#include <cstddef>

namespace wexla {

// The figures of the nodes' memory estimates, in bytes: each node kind's
// fixed size, and the size counted for each element of room in its
// containers (capacity, not length, so an estimate does not move while a
// container refills the room it has). A cached sample counts kStepSize<T>
// (core/step.hpp): 56 for bool and f64, 64 for intervals. A node adds its
// children's estimates to its own.
struct MemoryFigures {
    // Each name a routing set can hold before it grows: its names plus its
    // remaining room.
    static constexpr std::size_t kPerName = 17;
    // Each slot of a queue of pending evaluation times.
    static constexpr std::size_t kPerPendingTime = 16;

    // Fixed sizes per node kind.
    static constexpr std::size_t kAtomicPredicate = 80;
    static constexpr std::size_t kNotOperator = 32;
    static constexpr std::size_t kBinaryOperator = 304;
    static constexpr std::size_t kUnaryTemporalOperator = 192;
    static constexpr std::size_t kUntilOperator = 368;
};

}  // namespace wexla
