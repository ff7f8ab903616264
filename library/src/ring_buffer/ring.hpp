#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/fatal_error.hpp"

namespace wexla {

// A double-ended queue in one growable ring of contiguous storage: the
// storage under the sample buffer, the queue of pending evaluation times and
// the naive evaluator's history of arrived steps. Appending at the back and removing
// from either end cost O(1); an insertion inside moves whichever side of the
// insertion point is shorter. The ring keeps no order of its own.
//
// The storage holds zero or a power of two slots (kFirstCapacity, then
// doubling), so an index wraps with a mask. The capacity, not the length, is
// what memory estimates count: it survives `clear`, and a copy keeps it, so
// a cloned operator reports the same estimate as its original.
template <typename E, std::size_t kFirstCapacity>
class Ring {
    static_assert(std::is_trivially_copyable_v<E> && std::is_trivially_destructible_v<E>,
                  "slots are copied and reused without construction or destruction");
    static_assert(std::has_single_bit(kFirstCapacity));

public:
    using value_type = E;
    class const_iterator;
    class Cursor;

    Ring() = default;
    Ring(const Ring& other) {
        if (other.capacity_ == 0) return;
        data_ = std::allocator<E>().allocate(other.capacity_);
        capacity_ = other.capacity_;
        other.copy_in_order(data_);
        size_ = other.size_;
    }
    Ring(Ring&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          head_(std::exchange(other.head_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    Ring& operator=(const Ring& other) {
        if (this != &other) {
            Ring copy(other);
            swap(copy);
        }
        return *this;
    }
    Ring& operator=(Ring&& other) noexcept {
        Ring taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~Ring() {
        if (data_ != nullptr) std::allocator<E>().deallocate(data_, capacity_);
    }

    void swap(Ring& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(head_, other.head_);
        std::swap(size_, other.size_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Slots of room (zero until the first element goes in).
    std::size_t capacity() const { return capacity_; }

    // Counted from the front; unchecked: i must be below size().
    E& operator[](std::size_t i) { return data_[(head_ + i) & (capacity_ - 1)]; }
    const E& operator[](std::size_t i) const { return data_[(head_ + i) & (capacity_ - 1)]; }
    // The same, aborting with "Out of bounds access" past the back.
    const E& at(std::size_t i) const {
        if (i >= size_) out_of_bounds();
        return (*this)[i];
    }
    E& at(std::size_t i) {
        if (i >= size_) out_of_bounds();
        return (*this)[i];
    }
    const E& front() const { return (*this)[0]; }
    const E& back() const { return (*this)[size_ - 1]; }
    E& back() { return (*this)[size_ - 1]; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }
    // A forward position at index i (i <= size()), for walks that step
    // through many elements.
    Cursor cursor(std::size_t i) const;

    void push_back(const E& e) {
        if (size_ == capacity_) grow();
        (*this)[size_] = e;
        ++size_;
    }

    // Puts e at index i (i <= size()), moving the shorter side by one.
    void insert(std::size_t i, const E& e) {
        if (i > size_) out_of_bounds();
        if (size_ == capacity_) grow();
        if (i < size_ - i) {
            head_ = (head_ - 1) & (capacity_ - 1);
            for (std::size_t k = 0; k < i; ++k) (*this)[k] = (*this)[k + 1];
        } else {
            for (std::size_t k = size_; k > i; --k) (*this)[k] = (*this)[k - 1];
        }
        (*this)[i] = e;
        ++size_;
    }

    void pop_front() {
        if (size_ == 0) out_of_bounds();
        drop_front(1);
    }
    void pop_back() {
        if (size_ == 0) out_of_bounds();
        --size_;
    }
    // Removes the n earliest elements (n <= size()).
    void drop_front(std::size_t n) {
        head_ = (head_ + n) & (capacity_ - 1);
        size_ -= n;
    }

    // Empties the ring; the storage stays.
    void clear() {
        head_ = 0;
        size_ = 0;
    }

    // The length of the prefix for which `pred` holds (pred must be monotone
    // over the elements), found by bisecting whichever contiguous half of the
    // ring holds its end (picked by testing the first element of the wrapped
    // half).
    template <typename Pred>
    std::size_t partition_point(Pred pred) const {
        if (size_ == 0) return 0;
        const std::size_t first_len = std::min(size_, capacity_ - head_);
        if (first_len < size_ && pred(data_[0])) return first_len + bisect(data_, size_ - first_len, pred);
        return bisect(data_ + head_, first_len, pred);
    }

    [[noreturn, gnu::cold, gnu::noinline]] static void out_of_bounds() { fatal("Out of bounds access"); }

private:
    // Bisection over n contiguous elements. Each step narrows the range with
    // a conditional move rather than a jump, which lookups at unpredictable
    // times would mispredict half of the time.
    template <typename Pred>
    static std::size_t bisect(const E* base, std::size_t n, Pred pred) {
        const E* first = base;
        while (n > 1) {
            const std::size_t half = n / 2;
            first = pred(first[half]) ? first + half : first;
            n -= half;
        }
        return static_cast<std::size_t>(first - base) + (n == 1 && pred(*first) ? 1 : 0);
    }

    void grow() {
        const std::size_t new_capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        E* grown = std::allocator<E>().allocate(new_capacity);
        copy_in_order(grown);
        if (data_ != nullptr) std::allocator<E>().deallocate(data_, capacity_);
        data_ = grown;
        capacity_ = new_capacity;
        head_ = 0;
    }

    // The elements, front first, into fresh storage.
    void copy_in_order(E* to) const {
        const std::size_t first_len = std::min(size_, capacity_ - head_);
        std::uninitialized_copy_n(data_ + head_, first_len, to);
        std::uninitialized_copy_n(data_, size_ - first_len, to + first_len);
    }

    E* data_ = nullptr;
    std::size_t capacity_ = 0;  // zero or a power of two
    std::size_t head_ = 0;      // slot of the front element
    std::size_t size_ = 0;
};

// A forward-only position that holds a pointer into the storage: reading an
// element is a plain load and a step is an increment that jumps back to the
// start of the storage at its end, where an iterator recomputes the slot
// from the ring's fields on every access. Positions of one ring compare by
// how many elements lie from them to the back. A cursor is valid until the
// ring changes.
template <typename E, std::size_t kFirstCapacity>
class Ring<E, kFirstCapacity>::Cursor {
public:
    Cursor() = default;

    bool at_end() const { return remaining_ == 0; }
    // Not at the end.
    const E& operator*() const { return *at_; }
    const E* operator->() const { return at_; }

    // Not at the end.
    void advance() {
        --remaining_;
        if (++at_ == storage_end_) at_ = storage_;
    }

    friend bool operator==(const Cursor& a, const Cursor& b) { return a.remaining_ == b.remaining_; }

private:
    friend class Ring;
    Cursor(const E* at, const E* storage, const E* storage_end, std::size_t remaining)
        : at_(at), storage_(storage), storage_end_(storage_end), remaining_(remaining) {}

    const E* at_ = nullptr;
    const E* storage_ = nullptr;
    const E* storage_end_ = nullptr;
    std::size_t remaining_ = 0;
};

template <typename E, std::size_t kFirstCapacity>
typename Ring<E, kFirstCapacity>::Cursor Ring<E, kFirstCapacity>::cursor(std::size_t i) const {
    if (i > size_) out_of_bounds();
    if (capacity_ == 0) return Cursor();
    return Cursor(&(*this)[i], data_, data_ + capacity_, size_ - i);
}

// Walks the elements front to back.
template <typename E, std::size_t kFirstCapacity>
class Ring<E, kFirstCapacity>::const_iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = E;
    using difference_type = std::ptrdiff_t;
    using pointer = const E*;
    using reference = const E&;

    const_iterator() = default;

    reference operator*() const { return (*ring_)[index_]; }
    pointer operator->() const { return &(*ring_)[index_]; }
    reference operator[](difference_type n) const { return (*ring_)[index_ + static_cast<std::size_t>(n)]; }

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
    friend class Ring;
    const_iterator(const Ring* ring, std::size_t index) : ring_(ring), index_(index) {}

    const Ring* ring_ = nullptr;
    std::size_t index_ = 0;
};

}  // namespace wexla
