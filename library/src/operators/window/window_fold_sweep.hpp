#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/robustness_interval.hpp"
#include "operators/output_value.hpp"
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
// taken bound by bound: each bound keeps a monotone queue of the samples
// that can still decide it for a later window (a sample that a later one
// beats can never again), so a run of n windows over m samples costs
// O(n + m) instead of folding each window anew.
//
// The result equals the plain fold to the bit: a NaN bound drops out (a
// window whose samples are all NaN there folds to NaN), and a tie keeps the
// value the fold's own tie rule would (+0 over -0 for the maximum).
//
// Indices point into the cache, which must not change during a run. The
// queues' storage is kept from run to run.
template <typename Kind, OutputValueType T>
class WindowFoldSweep {
    using Bounds = SweepBounds<T>;

public:
    // A new run over `cache`; the first window starts at or after
    // `first_start`.
    void start(const RingBuffer<T>& cache, Duration first_start) {
        cache_ = &cache;
        window_begin_ = partition_point_from_ends(cache.size(),
                                                  [&](std::size_t k) { return cache[k].timestamp < first_start; });
        next_in_ = window_begin_;
        for (Queue& q : queues_) q.clear();
    }

    // Moves to [ta, tb] and returns the fold of its samples, none when it
    // holds none. ta and tb are not earlier than the previous window's.
    std::optional<T> fold(Duration ta, Duration tb) {
        const RingBuffer<T>& cache = *cache_;
        const std::size_t n = cache.size();
        while (window_begin_ < n && cache[window_begin_].timestamp < ta) ++window_begin_;
        if (next_in_ < window_begin_) {
            // A gap between two windows: nothing queued is inside any more.
            next_in_ = window_begin_;
            for (Queue& q : queues_) q.clear();
        }
        for (; next_in_ < n && cache[next_in_].timestamp <= tb; ++next_in_) {
            for (std::size_t b = 0; b < Bounds::kCount; ++b) queues_[b].push(cache, next_in_, b);
        }
        if (next_in_ <= window_begin_) return std::nullopt;
        std::array<double, Bounds::kCount> bounds{};
        for (std::size_t b = 0; b < Bounds::kCount; ++b) bounds[b] = queues_[b].front(cache, window_begin_, b);
        return Bounds::make(bounds);
    }

    // The index of the first sample not earlier than the current window's
    // start.
    std::size_t window_begin() const { return window_begin_; }

private:
    // The samples that can still decide one bound, oldest first, each
    // strictly better than every later one (a vector with a moving head).
    class Queue {
    public:
        void clear() {
            indices_.clear();
            head_ = 0;
        }

        void push(const RingBuffer<T>& cache, std::size_t k, std::size_t bound) {
            const double v = Bounds::get(cache[k].value, bound);
            if (std::isnan(v)) return;  // no part in the fold
            // Drop the queued samples the new one beats or ties: the fold of
            // the two is the new value (to the bit, so a -0 does not beat a
            // queued +0 under the maximum).
            while (indices_.size() > head_) {
                const double back = Bounds::get(cache[indices_.back()].value, bound);
                if (std::bit_cast<std::uint64_t>(Kind::template fold<double>(back, v)) !=
                    std::bit_cast<std::uint64_t>(v)) {
                    break;
                }
                indices_.pop_back();
            }
            if (head_ == indices_.size()) clear();  // reuse the storage from the start
            indices_.push_back(k);
        }

        // The fold of the bound over the samples from `begin` on that were
        // pushed: NaN when all of them were NaN there.
        double front(const RingBuffer<T>& cache, std::size_t begin, std::size_t bound) {
            while (head_ < indices_.size() && indices_[head_] < begin) ++head_;
            if (head_ == indices_.size()) return std::numeric_limits<double>::quiet_NaN();
            return Bounds::get(cache[indices_[head_]].value, bound);
        }

    private:
        std::vector<std::size_t> indices_;
        std::size_t head_ = 0;
    };

    const RingBuffer<T>* cache_ = nullptr;
    std::size_t window_begin_ = 0;  // the first sample not earlier than the window's start
    std::size_t next_in_ = 0;       // the first sample not yet queued
    std::array<Queue, Bounds::kCount> queues_;
};

}  // namespace wexla
