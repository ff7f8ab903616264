#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "core/duration.hpp"

namespace wexla {

// A double-ended queue of times in one growable ring: the pending evaluation
// times of the temporal operators. Appending at the back and dropping from the
// front cost O(1); an insertion in the middle shifts whichever side of the
// insertion point is shorter. The queue keeps no order of its own: callers
// keep it ascending (`insert_sorted_time`).
//
// Storage is a power-of-two number of slots, so an index wraps with a mask.
// The room (not the length) is what memory estimates count, and it survives
// `clear` and copies.
class TimeQueue {
public:
    TimeQueue() = default;
    TimeQueue(const TimeQueue& other) : slots_(other.room_ == 0 ? nullptr : std::make_unique<Duration[]>(other.room_)),
                                        room_(other.room_),
                                        mask_(other.mask_),
                                        count_(other.count_) {
        for (std::size_t i = 0; i < count_; ++i) slots_[i] = other[i];
    }
    TimeQueue(TimeQueue&& other) noexcept
        : slots_(std::move(other.slots_)),
          room_(std::exchange(other.room_, 0)),
          mask_(std::exchange(other.mask_, 0)),
          first_(std::exchange(other.first_, 0)),
          count_(std::exchange(other.count_, 0)) {}
    TimeQueue& operator=(TimeQueue other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(room_, other.room_);
        std::swap(mask_, other.mask_);
        std::swap(first_, other.first_);
        std::swap(count_, other.count_);
        return *this;
    }
    ~TimeQueue() = default;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Slots of room (zero until the first time goes in).
    std::size_t capacity() const { return room_; }

    // Counted from the front; i must be below size().
    Duration operator[](std::size_t i) const { return slots_[wrap(first_ + i)]; }
    Duration front() const { return slots_[first_]; }  // first_ is always a wrapped slot
    Duration back() const { return (*this)[count_ - 1]; }

    void push_back(Duration t) {
        if (count_ == room_) grow();
        slots_[wrap(first_ + count_)] = t;
        ++count_;
    }

    // Puts t at index i (0 <= i <= size()), moving the shorter side by one.
    void insert(std::size_t i, Duration t) {
        if (count_ == room_) grow();
        if (i < count_ - i) {
            first_ = wrap(first_ + mask_);
            for (std::size_t k = 0; k < i; ++k) at(k) = at(k + 1);
        } else {
            for (std::size_t k = count_; k > i; --k) at(k) = at(k - 1);
        }
        at(i) = t;
        ++count_;
    }

    // Removes the n earliest times (n <= size()).
    void drop_front(std::size_t n) {
        first_ = wrap(first_ + n);
        count_ -= n;
    }

    void clear() {
        first_ = 0;
        count_ = 0;
    }

private:
    std::size_t wrap(std::size_t slot) const { return slot & mask_; }
    Duration& at(std::size_t i) { return slots_[wrap(first_ + i)]; }

    void grow() {
        const std::size_t room = room_ == 0 ? 8 : room_ * 2;
        auto grown = std::make_unique<Duration[]>(room);
        for (std::size_t i = 0; i < count_; ++i) grown[i] = (*this)[i];
        slots_ = std::move(grown);
        room_ = room;
        mask_ = room - 1;
        first_ = 0;
    }

    std::unique_ptr<Duration[]> slots_;
    std::size_t room_ = 0;   // zero or a power of two
    std::size_t mask_ = 0;   // room_ - 1 once there is room
    std::size_t first_ = 0;  // slot of the front time
    std::size_t count_ = 0;
};

}  // namespace wexla
