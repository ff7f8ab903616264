#pragma once

#include <algorithm>
#include <cstddef>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/operand.hpp"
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
    using Cursor = typename RingBuffer<T>::Cursor;

    // Both starts by binary search: the left one just after t, the right one
    // just after window_start (the sample before it, if any, holds there).
    UntilCandidateWalk(const RingBuffer<T>& left, const RingBuffer<T>& right, Duration t, Duration window_start,
                       Duration candidate_limit)
        : UntilCandidateWalk(left, right, t, window_start, candidate_limit, left.upper_bound(t),
                             right.upper_bound(window_start)) {}

    // With the starts known: left_start the index of the first left sample
    // later than t, right_start that of the first right sample later than
    // window_start.
    UntilCandidateWalk(const RingBuffer<T>& left, const RingBuffer<T>& right, Duration t, Duration window_start,
                       Duration candidate_limit, std::size_t left_start, std::size_t right_start)
        : limit_(candidate_limit), time_(window_start) {
        left_next_ = left.cursor(left_start);
        left_passed_ = left_next_;
        right_next_ = right.cursor(right_start);
        // The last sample starting at or before t holds there unless its
        // validity ended before t.
        left_held_ = held_sample_before(left, left_start, t);
        if (right_start > 0) right_current_ = &right[right_start - 1];
    }

    // The left sample that holds at t (null when none does): where phi's
    // running conjunction starts.
    const Step<T>* left_held() const { return left_held_; }

    // Moves to the next candidate instant; false when none is left.
    //
    // After the first move both sides stand just after the last candidate,
    // and timestamps strictly ascend in a cache, so the next candidate is
    // the earlier of the two next samples and each side passes at most that
    // one sample: one comparison of the two settles which sides move.
    bool next() {
        if (!started_) {
            started_ = true;
            if (time_ > limit_) return false;
            left_passed_ = left_next_;
            while (!left_next_.at_end() && left_next_->timestamp <= time_) left_next_.advance();
            // The right side starts after window_start: it passes nothing.
            return true;
        }
        const bool left_has = !left_next_.at_end();
        const bool right_has = !right_next_.at_end();
        bool left_moves = left_has;
        bool right_moves = right_has;
        if (left_has && right_has) {
            const Duration l = left_next_->timestamp;
            const Duration r = right_next_->timestamp;
            left_moves = !(r < l);
            right_moves = !(l < r);
            time_ = left_moves ? l : r;
        } else if (left_has) {
            time_ = left_next_->timestamp;
        } else if (right_has) {
            time_ = right_next_->timestamp;
        } else {
            return false;
        }
        if (time_ > limit_) return false;
        left_passed_ = left_next_;
        if (left_moves) left_next_.advance();
        if (right_moves) {
            right_current_ = &*right_next_;
            right_next_.advance();
        }
        return true;
    }

    // The candidate instant of the last successful `next`.
    Duration time() const { return time_; }

    // Calls `visit` with each left sample the last move passed, ascending.
    template <typename Visit>
    void for_each_passed_left(Visit visit) const {
        for (Cursor c = left_passed_; c != left_next_; c.advance()) visit(*c);
    }

    // The last right sample starting at or before the candidate (null before
    // the first one); whether it still holds there is the caller's test.
    const Step<T>* right_current() const { return right_current_; }

private:
    Cursor left_next_;
    Cursor left_passed_;
    const Step<T>* left_held_ = nullptr;
    Cursor right_next_;
    const Step<T>* right_current_ = nullptr;
    Duration limit_;
    Duration time_;
    bool started_ = false;
};

}  // namespace wexla
