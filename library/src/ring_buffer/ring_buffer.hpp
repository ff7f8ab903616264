#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "operators/step.hpp"

namespace wexla {

// The samples of one stream that an operator keeps, in one growable ring of
// contiguous storage: appends at the back and removals from the front are
// cheap, and the ring keeps its storage when it empties.
//
// Invariants, set up by `add` and kept by every operation:
// - timestamps strictly ascend from front to back (at most one sample per
//   timestamp);
// - valid_until follows the rules of `add`: for samples added with the maximum
//   valid_until (every operator output), each sample's valid_until is the next
//   one's timestamp and the back sample's is the maximum, so a value holds
//   exactly until the next sample (zero-order hold).
//
// Searches by timestamp bisect: first pick the contiguous half of the ring
// that holds the position (by comparing with the first element of the wrapped
// half), then bisect inside it.
template <typename T>
class RingBuffer {
    static_assert(std::is_trivially_copyable_v<Step<T>> && std::is_trivially_destructible_v<Step<T>>,
                  "slots are copied and reused without construction or destruction");

public:
    class const_iterator;
    class Cursor;

    RingBuffer() = default;
    RingBuffer(const RingBuffer& other) : RingBuffer() {
        // The copy keeps the capacity too: a cloned operator reports the same
        // memory estimate as its original.
        if (other.capacity_ == 0) return;
        data_ = std::allocator<Step<T>>().allocate(other.capacity_);
        capacity_ = other.capacity_;
        other.copy_in_order(data_);
        size_ = other.size_;
    }
    RingBuffer(RingBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          head_(std::exchange(other.head_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    RingBuffer& operator=(const RingBuffer& other) {
        if (this != &other) {
            RingBuffer copy(other);
            swap(copy);
        }
        return *this;
    }
    RingBuffer& operator=(RingBuffer&& other) noexcept {
        RingBuffer taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~RingBuffer() {
        if (data_ != nullptr) std::allocator<Step<T>>().deallocate(data_, capacity_);
    }

    void swap(RingBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(head_, other.head_);
        std::swap(size_, other.size_);
    }

    // --- The queue --------------------------------------------------------

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Slots of room, what memory estimates count (zero until the first add).
    std::size_t capacity() const { return capacity_; }

    // Counted from the front (the oldest sample).
    const Step<T>& operator[](std::size_t i) const {
        if (i >= size_) out_of_bounds();
        return slot(i);
    }
    const Step<T>& front() const { return (*this)[0]; }
    const Step<T>& back() const { return (*this)[size_ - 1]; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    // A forward position at index i (i <= size()), for walks that step
    // through many samples.
    Cursor cursor(std::size_t i) const;

    // Empties the buffer; the storage stays.
    void clear() {
        head_ = 0;
        size_ = 0;
    }

    // Drops the newest sample. The new back keeps its valid_until, so a value
    // it held only until the dropped sample stays bounded there.
    void pop_back() {
        if (size_ == 0) out_of_bounds();
        --size_;
    }

    // Number of samples earlier than t: the index of the first sample at or
    // after t.
    std::size_t lower_bound(Duration t) const {
        return partition_point([t](const Step<T>& s) { return s.timestamp < t; });
    }
    // Number of samples not later than t: the index of the first sample after t.
    std::size_t upper_bound(Duration t) const {
        return partition_point([t](const Step<T>& s) { return s.timestamp <= t; });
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
        if (size_ != 0) {
            Step<T>& last = slot(size_ - 1);
            if (s.timestamp <= last.timestamp) {
                insert_or_replace(s);
                return;
            }
            if (last.valid_until.is_max()) last.valid_until = s.timestamp;
        }
        push_back(s);
    }

    // Overwrites the signal and value of the sample at exactly s's timestamp,
    // keeping its timestamp and valid_until. False when there is none.
    bool replace_at_time(const Step<T>& s) {
        if (size_ == 0 || s.timestamp > slot(size_ - 1).timestamp) return false;
        std::size_t i = lower_bound(s.timestamp);
        Step<T>& found = checked_slot(i);
        if (found.timestamp != s.timestamp) return false;
        found.signal = s.signal;
        found.value = s.value;
        return true;
    }

    // The sample that holds at t: the last one starting at or before t, if t
    // is before its valid_until. Null otherwise. The pointer lives until the
    // next change of the buffer.
    const Step<T>* value_at(Duration t) const {
        if (size_ == 0) return nullptr;
        const Step<T>* holding = &slot(size_ - 1);  // lookups near the newest sample need no search
        if (t < holding->timestamp) {
            std::size_t i = upper_bound(t);
            if (i == 0) return nullptr;
            holding = &slot(i - 1);
        }
        return t < holding->valid_until ? holding : nullptr;
    }

    // Drops the samples older than the newest timestamp minus max_age (zero
    // when max_age reaches back further); a sample exactly at that cut stays.
    void prune_older_than(Duration max_age) {
        if (size_ == 0) return;
        drop_front_before(saturating_sub(slot(size_ - 1).timestamp, max_age));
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
        if (size_ == 0) return;
        const Duration recent = saturating_sub(slot(size_ - 1).timestamp, keep);
        // The back sample never goes: recent is not later than its timestamp.
        while (size_ > 1) {
            const Step<T>& oldest = slot(0);
            if (!(oldest.timestamp < recent && oldest.timestamp < protect)) break;
            // oldest starts before protect. Unless its successor also does, it
            // is the last one starting at or before protect: the protected
            // sample, if its validity reaches protect.
            if (protect < slot(1).timestamp && protect < oldest.valid_until) break;
            pop_front();
        }
    }

private:
    static constexpr std::size_t kFirstCapacity = 4;  // then doubling: capacities stay powers of two

    [[noreturn, gnu::cold, gnu::noinline]] static void out_of_bounds() { fatal("Out of bounds access"); }

    Step<T>& slot(std::size_t i) { return data_[(head_ + i) & (capacity_ - 1)]; }
    const Step<T>& slot(std::size_t i) const { return data_[(head_ + i) & (capacity_ - 1)]; }
    Step<T>& checked_slot(std::size_t i) {
        if (i >= size_) out_of_bounds();
        return slot(i);
    }

    // The prefix of samples for which `pred` holds (pred must be monotone),
    // found in whichever contiguous half holds its end.
    template <typename Pred>
    std::size_t partition_point(Pred pred) const {
        if (size_ == 0) return 0;
        const std::size_t first_len = std::min(size_, capacity_ - head_);
        if (first_len < size_ && pred(data_[0])) return first_len + bisect(data_, size_ - first_len, pred);
        return bisect(data_ + head_, first_len, pred);
    }

    // Bisection over n contiguous samples. Each step narrows the range with a
    // conditional move rather than a jump, which lookups at unpredictable
    // times would mispredict half of the time.
    template <typename Pred>
    static std::size_t bisect(const Step<T>* base, std::size_t n, Pred pred) {
        const Step<T>* first = base;
        while (n > 1) {
            const std::size_t half = n / 2;
            first = pred(first[half]) ? first + half : first;
            n -= half;
        }
        return static_cast<std::size_t>(first - base) + (n == 1 && pred(*first) ? 1 : 0);
    }

    // s is later than every held sample, so it is none of them and survives
    // the growth.
    void push_back(const Step<T>& s) {
        if (size_ == capacity_) grow();
        slot(size_) = s;
        ++size_;
    }

    // The slow path of add: s is not later than the back sample.
    void insert_or_replace(const Step<T>& s) {
        std::size_t i = lower_bound(s.timestamp);
        Step<T>& following = checked_slot(i);  // exists: s is not later than the back
        if (following.timestamp == s.timestamp) {
            following.signal = s.signal;
            following.value = s.value;
            return;
        }
        Step<T> inserted{s.signal, s.value, s.timestamp, following.timestamp};
        if (i > 0) {
            Step<T>& previous = slot(i - 1);
            previous.valid_until = std::min(previous.valid_until, s.timestamp);
        }
        insert_at(i, inserted);
    }

    // Opens a slot at index i by moving the shorter side of the ring.
    void insert_at(std::size_t i, const Step<T>& s) {
        if (i > size_) out_of_bounds();
        if (size_ == capacity_) grow();
        if (i < size_ - i) {
            head_ = (head_ - 1) & (capacity_ - 1);
            for (std::size_t k = 0; k < i; ++k) slot(k) = slot(k + 1);
        } else {
            for (std::size_t k = size_; k > i; --k) slot(k) = slot(k - 1);
        }
        slot(i) = s;
        ++size_;
    }

    void pop_front() {
        head_ = (head_ + 1) & (capacity_ - 1);
        --size_;
    }

    // The back sample is never earlier than a cut made from its own
    // timestamp, so the buffer never empties here.
    void drop_front_before(Duration cut) {
        while (size_ != 0 && data_[head_].timestamp < cut) pop_front();
    }

    void grow() {
        const std::size_t new_capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        Step<T>* grown = std::allocator<Step<T>>().allocate(new_capacity);
        copy_in_order(grown);
        if (data_ != nullptr) std::allocator<Step<T>>().deallocate(data_, capacity_);
        data_ = grown;
        capacity_ = new_capacity;
        head_ = 0;
    }

    // The samples, front first, into fresh storage.
    void copy_in_order(Step<T>* to) const {
        const std::size_t first_len = std::min(size_, capacity_ - head_);
        std::uninitialized_copy_n(data_ + head_, first_len, to);
        std::uninitialized_copy_n(data_, size_ - first_len, to + first_len);
    }

    Step<T>* data_ = nullptr;
    std::size_t capacity_ = 0;  // zero or a power of two
    std::size_t head_ = 0;      // slot of the front sample
    std::size_t size_ = 0;
};

// A forward-only position that holds a pointer into the storage: reading a
// sample is a plain load and a step is an increment that jumps back to the
// start of the storage at its end, where an iterator recomputes the slot
// from the buffer's fields on every access. Positions of one buffer compare
// by how many samples lie from them to the back. A cursor is valid until the
// buffer changes.
template <typename T>
class RingBuffer<T>::Cursor {
public:
    Cursor() = default;

    bool at_end() const { return remaining_ == 0; }
    // Not at the end.
    const Step<T>& operator*() const { return *at_; }
    const Step<T>* operator->() const { return at_; }

    // Not at the end.
    void advance() {
        --remaining_;
        if (++at_ == storage_end_) at_ = storage_;
    }

    friend bool operator==(const Cursor& a, const Cursor& b) { return a.remaining_ == b.remaining_; }

private:
    friend class RingBuffer<T>;
    Cursor(const Step<T>* at, const Step<T>* storage, const Step<T>* storage_end, std::size_t remaining)
        : at_(at), storage_(storage), storage_end_(storage_end), remaining_(remaining) {}

    const Step<T>* at_ = nullptr;
    const Step<T>* storage_ = nullptr;
    const Step<T>* storage_end_ = nullptr;
    std::size_t remaining_ = 0;
};

template <typename T>
typename RingBuffer<T>::Cursor RingBuffer<T>::cursor(std::size_t i) const {
    if (i > size_) out_of_bounds();
    if (capacity_ == 0) return Cursor();
    return Cursor(&slot(i), data_, data_ + capacity_, size_ - i);
}

// Walks the samples front to back.
template <typename T>
class RingBuffer<T>::const_iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Step<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = const Step<T>*;
    using reference = const Step<T>&;

    const_iterator() = default;

    reference operator*() const { return buffer_->slot(index_); }
    pointer operator->() const { return &buffer_->slot(index_); }
    reference operator[](difference_type n) const { return buffer_->slot(index_ + static_cast<std::size_t>(n)); }

    const_iterator& operator++() {
        ++index_;
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator before = *this;
        ++index_;
        return before;
    }
    const_iterator& operator--() {
        --index_;
        return *this;
    }
    const_iterator operator--(int) {
        const_iterator before = *this;
        --index_;
        return before;
    }
    const_iterator& operator+=(difference_type n) {
        index_ += static_cast<std::size_t>(n);
        return *this;
    }
    const_iterator& operator-=(difference_type n) {
        index_ -= static_cast<std::size_t>(n);
        return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
        return a.index_ <=> b.index_;
    }

    // Position counted from the front.
    std::size_t index() const { return index_; }

private:
    friend class RingBuffer<T>;
    const_iterator(const RingBuffer* buffer, std::size_t index) : buffer_(buffer), index_(index) {}

    const RingBuffer* buffer_ = nullptr;
    std::size_t index_ = 0;
};

}  // namespace wexla
