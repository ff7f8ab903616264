#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// One ascending walk over the samples of two caches: the candidate times of
// a binary node. Each call of `next` moves to the earlier of the two sides'
// next timestamps; a side whose next sample is at exactly that time visits
// it, and that sample becomes the side's current one (equal timestamps on
// both sides make one candidate time and advance both). The walk ends when
// both caches are exhausted; an evaluation that needs fewer times stops
// calling `next`.
//
// The current samples point into the caches: neither may change while the
// walk is in use.
template <typename T>
class MergeWalk {
public:
    // Over the whole of both caches; no side starts with a current sample.
    static MergeWalk whole(const RingBuffer<T>& left, const RingBuffer<T>& right) {
        return MergeWalk(Cursor(left, 0), Cursor(right, 0));
    }

    // From the resume positions after `mark`: in each cache the last sample
    // not later than mark becomes the current one without a candidate time of
    // its own, and the walk goes on after it. Every candidate time is thus
    // later than mark, and the value holding at mark is carried over. No mark
    // walks the whole of both caches.
    static MergeWalk resume_after(const RingBuffer<T>& left, const RingBuffer<T>& right, std::optional<Duration> mark) {
        if (!mark) return whole(left, right);
        return MergeWalk(Cursor(left, resume_index(left, *mark)), Cursor(right, resume_index(right, *mark)));
    }

    bool next() {
        const bool left_has = left_.next != left_.end;
        const bool right_has = right_.next != right_.end;
        if (!left_has && !right_has) return false;
        if (!right_has) {
            time_ = left_.next->timestamp;
        } else if (!left_has) {
            time_ = right_.next->timestamp;
        } else {
            time_ = std::min(left_.next->timestamp, right_.next->timestamp);
        }
        if (left_has) left_.visit_at(time_);
        if (right_has) right_.visit_at(time_);
        return true;
    }

    // The candidate time of the last successful `next`.
    Duration time() const { return time_; }
    const Step<T>* left_current() const { return left_.current; }
    const Step<T>* right_current() const { return right_.current; }

private:
    struct Cursor {
        using Iterator = typename RingBuffer<T>::const_iterator;

        // Starts at index `start`; the sample before it, if any, is current.
        Cursor(const RingBuffer<T>& cache, std::size_t start)
            : next(cache.begin() + static_cast<std::ptrdiff_t>(start)),
              end(cache.end()),
              current(start > 0 ? &cache[start - 1] : nullptr) {}

        void visit_at(Duration t) {
            if (next->timestamp == t) {
                current = &*next;
                ++next;
            }
        }

        Iterator next;
        Iterator end;
        const Step<T>* current;
    };

    MergeWalk(Cursor left, Cursor right) : left_(left), right_(right) {}

    // The number of samples not later than mark. Between calls a cache
    // usually holds the sample carried over and the new ones, so the two
    // ends settle most cases without a search.
    static std::size_t resume_index(const RingBuffer<T>& cache, Duration mark) {
        if (cache.empty() || cache.front().timestamp > mark) return 0;
        if (cache.back().timestamp <= mark) return cache.size();
        if (cache.size() == 2) return 1;
        return cache.upper_bound(mark);
    }

    Cursor left_;
    Cursor right_;
    Duration time_;
};

}  // namespace wexla
