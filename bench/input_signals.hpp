#pragma once

// The inputs the benchmarks feed and the loop that feeds them to a root.
//
// Two families: grid streams of x (and y) at a fixed number of samples per
// 10 s window, in the shapes of GridShape, for the node benchmarks; and
// value series (a sine, noise, a ramp) of a given length, for the benchmarks
// that measure per-sample cost over long runs.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "operators/operator.hpp"

namespace wexla {

// The grid shapes, by number (the benchmarks' arguments): noise in [0, 1)
// (a multiplicative hash of i + salt); a sine in [0, 1] with one period per
// 100 windows of per_window samples, the salt shifting its phase; a ramp
// from 0 to 1 over the whole run, the salt delaying it by salt windows; and a
// constant, 1 for salt 0 and 0 otherwise (over comparisons with 0.5: phi
// always true, psi always false).
enum GridShape : std::int64_t { kNoise = 0, kSine = 1, kRamp = 2, kPhiTruePsiFalse = 3 };

inline double signal_value(std::int64_t i, std::int64_t shape, std::int64_t per_window, std::int64_t instants,
                           std::uint64_t salt) {
    switch (shape) {
        case kNoise: {
            const std::uint64_t h = (static_cast<std::uint64_t>(i) + salt) * 0x9E3779B97F4A7C15u;
            return static_cast<double>(h >> 11) * 0x1.0p-53;
        }
        case kSine: {
            const double phase = static_cast<double>(i) / static_cast<double>(per_window * 100) * 6.283185307179586;
            return 0.5 + 0.5 * std::sin(phase + static_cast<double>(salt));
        }
        case kRamp: {
            const std::int64_t from = static_cast<std::int64_t>(salt) * per_window;
            return i <= from ? 0.0 : static_cast<double>(i - from) / static_cast<double>(instants);
        }
        default:
            return salt == 0 ? 1.0 : 0.0;
    }
}

// `instants` sampling instants, per_window of them per 10 s, from 0: x at
// every instant and, with_y, y right after it at the same time.
inline std::vector<Step<double>> input_steps(std::int64_t instants, std::int64_t per_window, std::int64_t shape,
                                             bool with_y) {
    const std::uint64_t period_nanos = 10'000'000'000u / static_cast<std::uint64_t>(per_window);
    const InternedName x = intern_name("x");
    const InternedName y = intern_name("y");
    std::vector<Step<double>> steps;
    for (std::int64_t i = 0; i < instants; ++i) {
        const Duration t = Duration::from_nanos(period_nanos * static_cast<std::uint64_t>(i));
        steps.push_back({x, signal_value(i, shape, per_window, instants, 0), t});
        if (with_y) steps.push_back({y, signal_value(i, shape, per_window, instants, 7), t});
    }
    return steps;
}

enum class Input { Sine, Noise, Ramp };

// Each series with the name its benchmarks carry.
inline constexpr std::pair<Input, const char*> kInputs[] = {
    {Input::Sine, "sine"}, {Input::Noise, "noise"}, {Input::Ramp, "ramp"}};

// `count` values in [0, 1]: a sine of period 5000 samples, uniform noise
// (seeded, the same every run), or a ramp rising over the whole series.
inline std::vector<double> input_values(Input input, std::size_t count) {
    std::vector<double> values(count);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(i);
        switch (input) {
            case Input::Sine:
                values[i] = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * at / 5000.0);
                break;
            case Input::Noise:
                values[i] = uniform(random);
                break;
            case Input::Ramp:
                values[i] = at / static_cast<double>(count);
                break;
        }
    }
    return values;
}

// One update of the root per step, as the engine feeds it; `out` is cleared
// before each. Returns the number of outputs.
template <typename T>
std::size_t feed_steps(Operator<T>& root, const std::vector<Step<double>>& steps, std::vector<Step<T>>& out) {
    std::size_t outputs = 0;
    for (const Step<double>& step : steps) {
        out.clear();
        root.update(step, out);
        outputs += out.size();
    }
    return outputs;
}

}  // namespace wexla
