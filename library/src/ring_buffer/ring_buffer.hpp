#pragma once

#include <algorithm>
#include <cstddef>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "ring_buffer/ring.hpp"

namespace wexla {

// The samples of one stream that an operator keeps, over the shared ring
// storage: appends at the back and removals from the front are cheap, and
// the ring keeps its storage when it empties.
//
// Invariants, set up by `add` and kept by every operation:
// - timestamps strictly ascend from front to back (at most one sample per
//   timestamp);
// - valid_until follows the rules of `add`: for samples added with the maximum
//   valid_until (every operator output), each sample's valid_until is the next
//   one's timestamp and the back sample's is the maximum, so a value holds
//   exactly until the next sample (zero-order hold).
//
// Searches by timestamp bisect the ring's two contiguous halves.
template <typename T>
class RingBuffer {
    using Samples = Ring<Step<T>, 4>;

public:
    using const_iterator = typename Samples::const_iterator;
    using Cursor = typename Samples::Cursor;

    // --- The queue --------------------------------------------------------

    std::size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    // Slots of room, what memory estimates count (zero until the first add).
    std::size_t capacity() const { return samples_.capacity(); }

    // Counted from the front (the oldest sample).
    const Step<T>& operator[](std::size_t i) const { return samples_.at(i); }
    const Step<T>& front() const { return samples_.at(0); }
    const Step<T>& back() const { return samples_.at(samples_.size() - 1); }

    const_iterator begin() const { return samples_.begin(); }
    const_iterator end() const { return samples_.end(); }

    // A forward position at index i (i <= size()), for walks that step
    // through many samples.
    Cursor cursor(std::size_t i) const { return samples_.cursor(i); }

    // Empties the buffer; the storage stays.
    void clear() { samples_.clear(); }

    // Drops the newest sample. The new back keeps its valid_until, so a value
    // it held only until the dropped sample stays bounded there.
    void pop_back() { samples_.pop_back(); }

    // Number of samples earlier than t: the index of the first sample at or
    // after t.
    std::size_t lower_bound(Duration t) const {
        return samples_.partition_point([t](const Step<T>& s) { return s.timestamp < t; });
    }
    // Number of samples not later than t: the index of the first sample after t.
    std::size_t upper_bound(Duration t) const {
        return samples_.partition_point([t](const Step<T>& s) { return s.timestamp <= t; });
    }

    // --- Time-ordered operations ------------------------------------------

    // Inserts s in timestamp order:
    // - into an empty buffer, or after the back sample, s is appended as it
    //   is (no search); an open-ended back sample then ends at s;
    // - at an existing timestamp, only that sample's signal and value change;
    // - otherwise s goes in at its place, valid until its successor's
    //   timestamp (its own valid_until is not used), and its predecessor's
    //   validity is cut at s.
    // s may be one of this buffer's own samples: it then meets itself at its
    // timestamp and nothing changes.
    void add(const Step<T>& s) {
        if (!samples_.empty() && s.timestamp <= samples_.back().timestamp) {
            insert_or_replace(s);
            return;
        }
        append(s);
    }

    // The in-order case of add, for a caller that knows s to be later than
    // every held sample: an open-ended back sample ends at s, and s goes at
    // the back.
    void append(const Step<T>& s) {
        if (!samples_.empty()) {
            Step<T>& last = samples_.back();
            if (last.valid_until.is_max()) last.valid_until = s.timestamp;
        }
        // s is none of the held samples, so it survives the growth.
        samples_.push_back(s);
    }

    // The sample that holds at t: the last one starting at or before t, if t
    // is before its valid_until. Null otherwise. The pointer lives until the
    // next change of the buffer.
    const Step<T>* value_at(Duration t) const {
        if (samples_.empty()) return nullptr;
        const Step<T>* holding = &samples_.back();  // lookups near the newest sample need no search
        if (t < holding->timestamp) {
            std::size_t i = upper_bound(t);
            if (i == 0) return nullptr;
            holding = &samples_[i - 1];
        }
        return t < holding->valid_until ? holding : nullptr;
    }

    // The sample that holds at t given `next`, the index of the first sample
    // not earlier than t (which a caller has found already): that sample when
    // it is at t itself, else the one before it while its validity reaches
    // t. Null when none holds there (before the first sample, or in a gap
    // that a shortened validity left).
    const Step<T>* holding_at(std::size_t next, Duration t) const {
        if (next < samples_.size() && samples_[next].timestamp == t) return &samples_[next];
        if (next > 0 && t < samples_[next - 1].valid_until) return &samples_[next - 1];
        return nullptr;
    }

    // Drops the samples older than the newest timestamp minus max_age (zero
    // when max_age reaches back further); a sample exactly at that cut stays.
    void prune_older_than(Duration max_age) {
        if (samples_.empty()) return;
        const Duration cut = saturating_sub(samples_.back().timestamp, max_age);
        // The back sample is never earlier than a cut made from its own
        // timestamp, so the buffer never empties here.
        while (!samples_.empty() && samples_.front().timestamp < cut) samples_.drop_front(1);
    }

    // Keeps every sample of the last `keep` of time, the sample that holds at
    // `protect` and everything after it. A sample whose validity ended before
    // protect does not protect itself: the cut is then protect itself.
    //
    // That is a cut at the earlier of (newest - keep) and the timestamp of the
    // sample holding at protect (protect itself when none holds there).
    // Instead of looking that sample up, the loop walks from the front and
    // stops at it: constant work per call beyond the samples it removes.
    void prune_keeping(Duration keep, Duration protect) {
        if (samples_.empty()) return;
        const Duration recent = saturating_sub(samples_.back().timestamp, keep);
        // The back sample never goes: recent is not later than its timestamp.
        while (samples_.size() > 1) {
            const Step<T>& oldest = samples_[0];
            if (!(oldest.timestamp < recent && oldest.timestamp < protect)) break;
            // oldest starts before protect. Unless its successor also does, it
            // is the last one starting at or before protect: the protected
            // sample, if its validity reaches protect.
            if (protect < samples_[1].timestamp && protect < oldest.valid_until) break;
            samples_.drop_front(1);
        }
    }

private:
    // The slow path of add: s is not later than the back sample.
    void insert_or_replace(const Step<T>& s) {
        const std::size_t i = lower_bound(s.timestamp);
        Step<T>& following = samples_.at(i);  // exists: s is not later than the back
        if (following.timestamp == s.timestamp) {
            following.signal = s.signal;
            following.value = s.value;
            return;
        }
        const Step<T> inserted{s.signal, s.value, s.timestamp, following.timestamp};
        if (i > 0) {
            Step<T>& previous = samples_[i - 1];
            previous.valid_until = std::min(previous.valid_until, s.timestamp);
        }
        samples_.insert(i, inserted);
    }

    Samples samples_;
};

}  // namespace wexla
