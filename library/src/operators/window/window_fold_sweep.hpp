#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "core/duration.hpp"
#include "core/robustness_interval.hpp"
#include "operators/output_value.hpp"
#include "operators/window/monotone_wedge.hpp"
#include "operators/window/partition_point_from_ends.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// The bounds the sweep folds separately: an interval's two, a number's one,
// a truth value as 0 or 1 (or and and are the maximum and the minimum there).
template <typename T>
struct SweepBounds;

template <>
struct SweepBounds<RobustnessInterval> {
    static constexpr std::size_t kCount = 2;
    static double get(const RobustnessInterval& v, std::size_t i) { return i == 0 ? v.lo : v.hi; }
    static RobustnessInterval make(const std::array<double, kCount>& b) { return {b[0], b[1]}; }
};

template <>
struct SweepBounds<double> {
    static constexpr std::size_t kCount = 1;
    static double get(double v, std::size_t /*i*/) { return v; }
    static double make(const std::array<double, kCount>& b) { return b[0]; }
};

template <>
struct SweepBounds<bool> {
    static constexpr std::size_t kCount = 1;
    static double get(bool v, std::size_t /*i*/) { return v ? 1.0 : 0.0; }
    static bool make(const std::array<double, kCount>& b) { return b[0] != 0.0; }
};

// The fold of every sample in [ta, tb] (both ends included) for a run of
// windows whose starts and ends both rise, as the windows of ascending
// evaluation times do. Kind's fold (a bound-wise maximum or minimum) is
// taken bound by bound: each bound keeps a monotone wedge of the samples
// that can still decide it for a later window, keyed by cache index, so a
// run of n windows over m samples costs O(n + m) instead of folding each
// window anew.
//
// The result equals the plain fold to the bit: a NaN bound drops out (a
// window whose samples are all NaN there folds to NaN), and a tie keeps the
// value the fold's own tie rule would (+0 over -0 for the maximum).
//
// Users: the Rosi evaluation of Eventually and Always.
//
// Relies on: the cache not changing during a run (indices point into it),
// and each window's start and end not earlier than the previous window's.
// The wedges' storage is kept from run to run.
template <typename Kind, OutputValueType T>
class WindowFoldSweep {
    using Bounds = SweepBounds<T>;
    using Wedge = MonotoneWedge<Kind, double, std::size_t>;

public:
    // A new run over `cache`; the first window starts at or after
    // `first_start`.
    void start(const RingBuffer<T>& cache, Duration first_start) {
        cache_ = &cache;
        window_begin_ = partition_point_from_ends(cache.size(),
                                                  [&](std::size_t k) { return cache[k].timestamp < first_start; });
        next_in_ = window_begin_;
        for (Wedge& w : wedges_) w.clear();
#ifndef NDEBUG
        run_size_ = cache.size();
        last_window_.reset();
#endif
    }

    // Moves to [ta, tb] and returns the fold of its samples, none when it
    // holds none. ta and tb are not earlier than the previous window's.
    std::optional<T> fold(Duration ta, Duration tb) {
        const RingBuffer<T>& cache = *cache_;
        const std::size_t n = cache.size();
#ifndef NDEBUG
        assert(n == run_size_);
        assert(!last_window_ || (last_window_->first <= ta && last_window_->second <= tb));
        last_window_.emplace(ta, tb);
#endif
        while (window_begin_ < n && cache[window_begin_].timestamp < ta) ++window_begin_;
        if (next_in_ < window_begin_) {
            // A gap between two windows: nothing queued is inside any more.
            next_in_ = window_begin_;
            for (Wedge& w : wedges_) w.clear();
        }
        for (; next_in_ < n && cache[next_in_].timestamp <= tb; ++next_in_) {
            const T& v = cache[next_in_].value;
            for (std::size_t b = 0; b < Bounds::kCount; ++b) wedges_[b].push(next_in_, Bounds::get(v, b));
        }
        if (next_in_ <= window_begin_) return std::nullopt;
        std::array<double, Bounds::kCount> bounds{};
        for (std::size_t b = 0; b < Bounds::kCount; ++b) {
            wedges_[b].drop_before(window_begin_);
            // NaN when every sample of the window is NaN there.
            const std::optional<double> folded = wedges_[b].fold();
            bounds[b] = folded ? *folded : std::numeric_limits<double>::quiet_NaN();
        }
        return Bounds::make(bounds);
    }

    // The index of the first sample not earlier than the current window's
    // start.
    std::size_t window_begin() const { return window_begin_; }

private:
    const RingBuffer<T>* cache_ = nullptr;
    std::size_t window_begin_ = 0;  // the first sample not earlier than the window's start
    std::size_t next_in_ = 0;       // the first sample not yet in the wedges
    std::array<Wedge, Bounds::kCount> wedges_;
#ifndef NDEBUG
    std::size_t run_size_ = 0;
    std::optional<std::pair<Duration, Duration>> last_window_;
#endif
};

}  // namespace wexla
