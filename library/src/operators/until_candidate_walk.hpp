#pragma once

#include <algorithm>
#include <cstddef>
#include <ranges>

#include "core/duration.hpp"
#include "operators/step.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// The candidate instants of one until window, for a pending time t, ascending
// and each once: window_start itself, then every sample time of either cache
// later than window_start, up to candidate_limit. Between two of them neither
// operand changes, so they are the only instants the verdict needs.
//
// Along the way the walk hands out the left samples each move passes (those
// later than t and not later than the new candidate; the first move passes
// every one in (t, window_start]), so that the running conjunction of phi
// takes each sample once, and keeps the right sample that holds at the
// candidate. Every sample is visited at most once per window.
//
// The walk points into the caches: neither may change while it is in use.
template <typename T>
class UntilCandidateWalk {
public:
    using Iterator = typename RingBuffer<T>::const_iterator;

    // Both starts by binary search: the left one just after t, the right one
    // just after window_start (the sample before it, if any, holds there).
    UntilCandidateWalk(const RingBuffer<T>& left, const RingBuffer<T>& right, Duration t, Duration window_start,
                       Duration candidate_limit)
        : left_next_(left.begin() + static_cast<std::ptrdiff_t>(left.upper_bound(t))),
          left_end_(left.end()),
          left_passed_(left_next_),
          right_next_(right.begin() + static_cast<std::ptrdiff_t>(right.upper_bound(window_start))),
          right_end_(right.end()),
          limit_(candidate_limit),
          time_(window_start) {
        // The last sample starting at or before t holds there unless its
        // validity ended before t.
        if (left_next_ != left.begin() && t < (left_next_ - 1)->valid_until) left_held_ = &*(left_next_ - 1);
        if (right_next_ != right.begin()) right_current_ = &*(right_next_ - 1);
    }

    // The left sample that holds at t (null when none does): where phi's
    // running conjunction starts.
    const Step<T>* left_held() const { return left_held_; }

    // Moves to the next candidate instant; false when none is left.
    bool next() {
        if (started_) {
            const bool left_has = left_next_ != left_end_;
            const bool right_has = right_next_ != right_end_;
            if (left_has && right_has) {
                time_ = std::min(left_next_->timestamp, right_next_->timestamp);
            } else if (left_has) {
                time_ = left_next_->timestamp;
            } else if (right_has) {
                time_ = right_next_->timestamp;
            } else {
                return false;
            }
        }
        started_ = true;
        if (time_ > limit_) return false;
        left_passed_ = left_next_;
        while (left_next_ != left_end_ && left_next_->timestamp <= time_) ++left_next_;
        while (right_next_ != right_end_ && right_next_->timestamp <= time_) {
            right_current_ = &*right_next_;
            ++right_next_;
        }
        return true;
    }

    // The candidate instant of the last successful `next`.
    Duration time() const { return time_; }

    // The left samples the last move passed, ascending.
    std::ranges::subrange<Iterator> passed_left_samples() const { return {left_passed_, left_next_}; }

    // The last right sample starting at or before the candidate (null before
    // the first one); whether it still holds there is the caller's test.
    const Step<T>* right_current() const { return right_current_; }

private:
    Iterator left_next_;
    Iterator left_end_;
    Iterator left_passed_;
    const Step<T>* left_held_ = nullptr;
    Iterator right_next_;
    Iterator right_end_;
    const Step<T>* right_current_ = nullptr;
    Duration limit_;
    Duration time_;
    bool started_ = false;
};

}  // namespace wexla
