#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "binding/python_error.hpp"

namespace wexla::binding {

// Per-object guard against a second call into an object while a first is
// still inside it: 0 free, n > 0 n shared borrows, -1 one exclusive borrow.
// Changed only by compare-and-swap, so two threads of a free-threaded
// interpreter never both hold an exclusive borrow.
using BorrowFlag = std::atomic<std::int64_t>;

enum class Borrow { shared, exclusive };

// A shared borrow, held for the guard's lifetime. Refused (RuntimeError
// "Already mutably borrowed") while an exclusive borrow is held.
class SharedBorrow {
public:
    explicit SharedBorrow(BorrowFlag& flag) : flag_(&flag) {
        std::int64_t seen = flag.load(std::memory_order_relaxed);
        do {
            if (seen == -1) raise(PyExc_RuntimeError, "Already mutably borrowed");
        } while (!flag.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed));
    }
    SharedBorrow(SharedBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    ~SharedBorrow() {
        if (flag_ != nullptr) flag_->fetch_sub(1, std::memory_order_release);
    }

private:
    BorrowFlag* flag_;
};

// An exclusive borrow, held for the guard's lifetime. Refused (RuntimeError
// "Already borrowed") while any other borrow is held.
class ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(BorrowFlag& flag) : flag_(&flag) {
        std::int64_t free = 0;
        if (!flag.compare_exchange_strong(free, -1, std::memory_order_acquire, std::memory_order_relaxed)) {
            raise(PyExc_RuntimeError, "Already borrowed");
        }
    }
    ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
    ~ExclusiveBorrow() {
        if (flag_ != nullptr) flag_->store(0, std::memory_order_release);
    }

private:
    BorrowFlag* flag_;
};

template <Borrow kind>
using BorrowGuard = std::conditional_t<kind == Borrow::shared, SharedBorrow, ExclusiveBorrow>;

}  // namespace wexla::binding
