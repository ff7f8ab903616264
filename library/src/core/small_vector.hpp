#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/heap_block.hpp"

namespace wexla {

// A growable array of plain records whose first N elements live inside the
// object itself: a container that usually holds one or two elements costs no
// allocation at all.
//
// Only for trivially copyable elements, which lets the storage move with
// memcpy. The heap storage comes from HeapBlock (huge pages for large
// blocks, released blocks reused).
//
// Sizes are 32-bit (callers index the elements with 32-bit numbers); growing
// beyond that throws std::bad_alloc, as running out of memory would long
// before.
template <typename T, std::size_t N>
class SmallVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(N > 0 && N <= UINT32_MAX);

public:
    using value_type = T;
    using size_type = std::uint32_t;

    static constexpr std::size_t kMaxSize = UINT32_MAX;

    SmallVector() noexcept : data_(inline_data()) {}
    // One element, in place.
    explicit SmallVector(const T& first) noexcept : data_(inline_data()), size_(1) { data_[0] = first; }
    SmallVector(const SmallVector& other) : SmallVector() {
        reserve(other.size_);
        copy_from(other);
    }
    SmallVector(SmallVector&& other) noexcept : SmallVector() { take(other); }
    SmallVector& operator=(const SmallVector& other) {
        if (this != &other) {
            size_ = 0;
            reserve(other.size_);
            copy_from(other);
        }
        return *this;
    }
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            free_heap();
            data_ = inline_data();
            capacity_ = N;
            size_ = 0;
            take(other);
        }
        return *this;
    }
    ~SmallVector() { free_heap(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    bool is_inline() const { return data_ == inline_data(); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    // Unchecked: the callers index within size().
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    void push_back(const T& value) {
        if (size_ == capacity_) [[unlikely]] grow(std::size_t{size_} + 1);
        data_[size_++] = value;
    }

    // push_back into room made by ensure_room beforehand.
    void append_unchecked(const T& value) { data_[size_++] = value; }

    // Forgets the elements; the storage stays.
    void clear() { size_ = 0; }
    // Back to the one element `value`; the storage stays. There is always
    // room for it: the capacity is never below N.
    void assign_one(const T& value) {
        data_[0] = value;
        size_ = 1;
    }
    // Keeps the first `size` elements (no more than there are).
    void truncate(std::size_t size) {
        if (size < size_) size_ = static_cast<size_type>(size);
    }

    void reserve(std::size_t capacity) {
        if (capacity > capacity_) reallocate(capacity);
    }
    // Room for `more` elements beyond the current ones, growing as push_back
    // does, so that the pushes that follow cannot fail.
    void ensure_room(std::size_t more) {
        if (more > capacity_ - size_) [[unlikely]] grow(std::size_t{size_} + more);
    }

    // Gives back the heap room when less than half of it is used (a move to
    // a block of the right size).
    void shrink_to_fit() {
        if (!is_inline() && size_ > N && size_ < capacity_ / 2) reallocate(size_);
    }

private:
    T* inline_data() { return std::launder(reinterpret_cast<T*>(inline_)); }
    const T* inline_data() const { return std::launder(reinterpret_cast<const T*>(inline_)); }

    void copy_from(const SmallVector& other) {
        if (other.size_ != 0) std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
        size_ = other.size_;
    }

    // Takes other's elements, leaving it empty and inline. In-place storage
    // is copied whole, a copy of fixed size that compiles to a few moves (the
    // bytes beyond the elements are copied along unread).
    void take(SmallVector& other) noexcept {
        if (other.is_inline()) {
            std::memcpy(inline_, other.inline_, sizeof(inline_));
        } else {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inline_data();
            other.capacity_ = N;
        }
        size_ = other.size_;
        other.size_ = 0;
    }

    void free_heap() {
        if (!is_inline()) release_heap_block(data_, std::size_t{capacity_} * sizeof(T));
    }

    // Out of line: push_back and ensure_room stay a compare and a store
    // wherever they are inlined.
    [[gnu::noinline]] void grow(std::size_t needed) {
        if (needed > kMaxSize) throw std::bad_alloc();
        std::size_t capacity = std::size_t{capacity_} * 2;
        if (capacity < needed) capacity = needed;
        if (capacity > kMaxSize) capacity = kMaxSize;
        reallocate(capacity);
    }

    // Moves the elements into a block of at least `capacity` (which may be
    // fewer than the current capacity) and keeps all of the block's room.
    void reallocate(std::size_t capacity) {
        if (capacity > kMaxSize) throw std::bad_alloc();
        const HeapBlock block = allocate_heap_block(capacity * sizeof(T));
        if (size_ != 0) std::memcpy(block.data, data_, size_ * sizeof(T));
        free_heap();
        data_ = static_cast<T*>(block.data);
        const std::size_t room = block.bytes / sizeof(T);
        capacity_ = static_cast<size_type>(room < kMaxSize ? room : kMaxSize);
    }

    T* data_;
    size_type size_ = 0;
    size_type capacity_ = N;
    alignas(T) std::byte inline_[N * sizeof(T)];
};

}  // namespace wexla
