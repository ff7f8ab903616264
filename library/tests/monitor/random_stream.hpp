#pragma once

// Random sample streams for tests that cross-check two routes: samples on a
// time grid, in time order, every signal sampled at 0. Seeded through the
// caller's generator.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/number_text.hpp"
#include "core/step.hpp"

namespace wexla {

// The value of a sample: mostly from a small set that holds the formulas'
// thresholds (so ties between samples and with thresholds are common),
// otherwise any value in [-3, 3], and now and then NaN.
inline double random_value(std::mt19937_64& rng, bool with_nan) {
    static constexpr double kValues[] = {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0};
    const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    if (roll < 0.03) {
        if (with_nan) return std::numeric_limits<double>::quiet_NaN();
    }
    if (roll < 0.25) return std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
    return kValues[std::uniform_int_distribution<std::size_t>(0, std::size(kValues) - 1)(rng)];
}

// Samples on the grid 0, unit, 2 unit, ... in time order. Same-time streams
// sample every signal at every point; staggered ones every signal at 0 and a
// random non-empty subset at each later point. Within a point the signals
// come in random order.
inline std::vector<Step<double>> random_stream(std::mt19937_64& rng, const std::vector<std::string>& signals,
                                               Duration unit, bool staggered, bool with_nan) {
    const int points = std::uniform_int_distribution<int>(4, 16)(rng);
    std::vector<Step<double>> stream;
    Duration t = Duration::zero();
    for (int p = 0; p < points; ++p, t = t + unit) {
        std::vector<std::string> chosen = signals;
        std::shuffle(chosen.begin(), chosen.end(), rng);
        if (staggered && p > 0) {
            chosen.resize(std::uniform_int_distribution<std::size_t>(1, chosen.size())(rng));
        }
        for (const std::string& s : chosen) {
            stream.push_back({intern_name(s), random_value(rng, with_nan), t, Duration::max()});
        }
    }
    return stream;
}

// Samples off the grid: every signal at 0, then each at its own times, one
// to five half units apart (so the signals seldom share a time and a value
// often holds across several of the others' samples), merged in time order.
inline std::vector<Step<double>> random_sparse_stream(std::mt19937_64& rng, const std::vector<std::string>& signals,
                                                      Duration unit) {
    const Duration half = seconds_to_duration(duration_to_seconds(unit) / 2);
    std::vector<Step<double>> stream;
    for (const std::string& s : signals) {
        Duration t = Duration::zero();
        for (int i = std::uniform_int_distribution<int>(1, 10)(rng); i > 0; --i) {
            stream.push_back({intern_name(s), random_value(rng, false), t, Duration::max()});
            for (int k = std::uniform_int_distribution<int>(1, 5)(rng); k > 0; --k) t = t + half;
        }
    }
    std::stable_sort(stream.begin(), stream.end(),
                     [](const Step<double>& a, const Step<double>& b) { return a.timestamp < b.timestamp; });
    return stream;
}

// The same samples with the signals' steps interleaved at random: each
// signal's samples keep their order, but steps of different signals no
// longer come in time order (the engine takes them in arrival order
// whatever their times). Every interleaving of the steps after time 0 is
// equally likely; those at 0 stay in front, since a later step would
// release the initial values at 0 first and have them ignored.
inline std::vector<Step<double>> interleaved(std::mt19937_64& rng, const std::vector<Step<double>>& stream) {
    std::vector<Step<double>> out;
    std::map<std::string, std::vector<Step<double>>> by_signal;
    for (const Step<double>& s : stream) {
        if (s.timestamp.is_zero()) {
            out.push_back(s);
        } else {
            by_signal[std::string(s.signal.view())].push_back(s);
        }
    }
    std::vector<std::vector<Step<double>>> queues;
    for (auto& [name, steps] : by_signal) queues.push_back(std::move(steps));
    std::vector<std::size_t> taken(queues.size(), 0);
    for (std::size_t left = stream.size() - out.size(); left > 0; --left) {
        // A signal with k steps left comes next with chance k / left.
        std::size_t pick = std::uniform_int_distribution<std::size_t>(0, left - 1)(rng);
        std::size_t q = 0;
        while (pick >= queues[q].size() - taken[q]) {
            pick -= queues[q].size() - taken[q];
            ++q;
        }
        out.push_back(queues[q][taken[q]]);
        ++taken[q];
    }
    return out;
}

// Every step of a stream as " signal@time=value", in order: what a failing
// case prints.
inline std::string stream_text(const std::vector<Step<double>>& stream) {
    std::string out;
    for (const Step<double>& s : stream) {
        out += ' ';
        out += s.signal.view();
        out += '@' + debug_duration(s.timestamp) + '=' + debug_double(s.value);
    }
    return out;
}

}  // namespace wexla
