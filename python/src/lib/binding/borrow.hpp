#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "binding/python_error.hpp"

namespace wexla::binding {

// Per-object guard against a second call into an object while a first is
// still inside it: 0 free, n > 0 n shared borrows, -1 one exclusive borrow.
//
// A free-threaded interpreter changes it only by compare-and-swap, so two of
// its threads never both hold an exclusive borrow. With the interpreter lock
// every caller holds that lock from the flag's read to its write (no Python
// code runs in between, and the module cannot be imported into an
// interpreter with a lock of its own), so a plain read and write decide the
// same, without the locked instruction.
using BorrowFlag = std::atomic<std::int64_t>;

#ifdef Py_GIL_DISABLED
inline constexpr bool kBorrowsRace = true;
#else
inline constexpr bool kBorrowsRace = false;
#endif

// Replaces `expected` by `desired` when the flag holds it; else reads the
// flag into `expected`.
inline bool exchange_borrow(BorrowFlag& flag, std::int64_t& expected, std::int64_t desired) {
    if constexpr (kBorrowsRace) {
        return flag.compare_exchange_weak(expected, desired, std::memory_order_acquire, std::memory_order_relaxed);
    } else {
        const std::int64_t seen = flag.load(std::memory_order_relaxed);
        if (seen != expected) {
            expected = seen;
            return false;
        }
        flag.store(desired, std::memory_order_relaxed);
        return true;
    }
}

enum class Borrow { shared, exclusive };

// A shared borrow, held for the guard's lifetime. Refused (RuntimeError
// "Already mutably borrowed") while an exclusive borrow is held.
class SharedBorrow {
public:
    explicit SharedBorrow(BorrowFlag& flag) : flag_(&flag) {
        std::int64_t seen = flag.load(std::memory_order_relaxed);
        do {
            if (seen == -1) raise(PyExc_RuntimeError, "Already mutably borrowed");
        } while (!exchange_borrow(flag, seen, seen + 1));
    }
    SharedBorrow(SharedBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    ~SharedBorrow() {
        if (flag_ == nullptr) return;
        if constexpr (kBorrowsRace) {
            flag_->fetch_sub(1, std::memory_order_release);
        } else {
            flag_->store(flag_->load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        }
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
        // A weak exchange may fail spuriously: only a flag seen taken refuses.
        while (!exchange_borrow(flag, free, -1)) {
            if (free != 0) raise(PyExc_RuntimeError, "Already borrowed");
        }
    }
    ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
    ~ExclusiveBorrow() {
        if (flag_ != nullptr) flag_->store(0, kBorrowsRace ? std::memory_order_release : std::memory_order_relaxed);
    }

private:
    BorrowFlag* flag_;
};

template <Borrow kind>
using BorrowGuard = std::conditional_t<kind == Borrow::shared, SharedBorrow, ExclusiveBorrow>;

}  // namespace wexla::binding
