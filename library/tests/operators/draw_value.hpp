#pragma once

// A random bool, or an f64 among the values that stress a fold: both zeros,
// both infinities and NaNs of both signs beside plain numbers.

#include <cstddef>
#include <limits>
#include <random>
#include <type_traits>

namespace wexla {

template <typename T>
T draw_value(std::mt19937_64& rng) {
    if constexpr (std::is_same_v<T, bool>) {
        return rng() % 2 == 0;
    } else {
        constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
        constexpr double kInf = std::numeric_limits<double>::infinity();
        static constexpr double kValues[] = {-1.0, -0.0, 0.0, 0.5, 1.0, 2.0, kInf, -kInf, kNaN, -kNaN};
        return kValues[rng() % std::size(kValues)];
    }
}

}  // namespace wexla
