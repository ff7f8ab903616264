#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "operators/step.hpp"

namespace wexla {

// Input steps in the order they arrived, in one growable ring: appends at the
// back and removals from the front are cheap, and the ring keeps its storage
// when it empties.
//
// Unlike RingBuffer nothing here is ordered by time: steps of different
// signals arrive in any order, and each keeps the valid_until it came with.
// The capacity (slots of room) is what memory estimates count.
class ArrivalQueue {
public:
    using value_type = Step<double>;
    class const_iterator;

    ArrivalQueue() = default;
    // A copy keeps the capacity too, so a cloned evaluator reports the same
    // memory estimate as its original.
    ArrivalQueue(const ArrivalQueue& other)
        : slots_(other.capacity_ == 0 ? nullptr : std::make_unique<value_type[]>(other.capacity_)),
          capacity_(other.capacity_),
          size_(other.size_) {
        for (std::size_t i = 0; i < size_; ++i) slots_[i] = other.slot(i);
    }
    ArrivalQueue(ArrivalQueue&& other) noexcept
        : slots_(std::move(other.slots_)),
          capacity_(std::exchange(other.capacity_, 0)),
          head_(std::exchange(other.head_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    ArrivalQueue& operator=(ArrivalQueue other) noexcept {
        swap(other);
        return *this;
    }
    ~ArrivalQueue() = default;

    void swap(ArrivalQueue& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(capacity_, other.capacity_);
        std::swap(head_, other.head_);
        std::swap(size_, other.size_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Slots of room: zero until the first push, then a power of two.
    std::size_t capacity() const { return capacity_; }

    // Counted from the front (the earliest arrival).
    const value_type& operator[](std::size_t i) const {
        if (i >= size_) fatal("Out of bounds access");
        return slot(i);
    }
    const value_type& front() const { return (*this)[0]; }
    const value_type& back() const { return (*this)[size_ - 1]; }

    const_iterator begin() const;
    const_iterator end() const;

    void push_back(const value_type& step) {
        if (size_ == capacity_) grow();
        slot(size_) = step;
        ++size_;
    }

    void pop_front() {
        if (size_ == 0) fatal("Out of bounds access");
        head_ = (head_ + 1) & (capacity_ - 1);
        --size_;
    }

    // Empties the queue; the storage stays.
    void clear() {
        head_ = 0;
        size_ = 0;
    }

    // Drops steps from the front while their timestamp is earlier than the
    // back step's timestamp minus max_age (zero when max_age reaches back
    // further). The queue is in arrival order, so this stops at the first
    // step that is not that early even when earlier ones lie behind it.
    void prune_older_than(Duration max_age) {
        if (size_ == 0) return;
        const Duration cutoff = saturating_sub(slot(size_ - 1).timestamp, max_age);
        while (size_ != 0 && slot(0).timestamp < cutoff) pop_front();
    }

private:
    static constexpr std::size_t kFirstCapacity = 4;  // then doubling: capacities stay powers of two

    value_type& slot(std::size_t i) { return slots_[(head_ + i) & (capacity_ - 1)]; }
    const value_type& slot(std::size_t i) const { return slots_[(head_ + i) & (capacity_ - 1)]; }

    void grow() {
        const std::size_t grown_capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        auto grown = std::make_unique<value_type[]>(grown_capacity);
        for (std::size_t i = 0; i < size_; ++i) grown[i] = slot(i);
        slots_ = std::move(grown);
        capacity_ = grown_capacity;
        head_ = 0;
    }

    std::unique_ptr<value_type[]> slots_;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;  // slot of the front step
    std::size_t size_ = 0;
};

// Walks the steps front to back (forward only: that is all the users need).
class ArrivalQueue::const_iterator {
public:
    using value_type = Step<double>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;

    reference operator*() const { return queue_->slot(index_); }
    pointer operator->() const { return &queue_->slot(index_); }
    const_iterator& operator++() {
        ++index_;
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator before = *this;
        ++index_;
        return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

private:
    friend class ArrivalQueue;
    const_iterator(const ArrivalQueue* queue, std::size_t index) : queue_(queue), index_(index) {}

    const ArrivalQueue* queue_ = nullptr;
    std::size_t index_ = 0;
};

inline ArrivalQueue::const_iterator ArrivalQueue::begin() const { return const_iterator(this, 0); }
inline ArrivalQueue::const_iterator ArrivalQueue::end() const { return const_iterator(this, size_); }

}  // namespace wexla
