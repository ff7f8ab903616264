#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/address_sanitizer.hpp"

namespace wexla {

// Bytes of stack kept free beyond a deep call's estimate, for what its
// estimate does not count per level: the frames at the leaves of the
// recursion (allocation, the ignored-step warning's write, an abort's
// unwinding) and a signal handler that may run on top of them. AddressSanitizer
// adds its own runtime's frames (reports, interceptors) to those.
inline constexpr std::size_t kStackMargin = kAddressSanitized ? 256 * 1024 : 64 * 1024;

namespace detail {

// [low, high): the addresses a stack's frames may take.
struct StackRange {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
};

// The stack this thread runs on now: its own, or while a deep call runs on
// an owned stack, that one. Empty until the first look-up, which a deep call
// makes on its slow path; constant-initialised, so reading it costs no
// initialisation check.
extern thread_local constinit StackRange running_on;

// Fills running_on with the calling thread's own stack, read with
// pthread_getattr_np (which takes the main thread's bound from its stack
// rlimit); [1, 1) when it cannot be told, so that no frame lies in it.
const StackRange& look_up_thread_stack();

// The stack pointer itself where it can be read: asking for the frame
// address would cost the caller its frame-pointer register.
[[gnu::always_inline]] inline std::uintptr_t stack_pointer() {
    std::uintptr_t top;
#if defined(__x86_64__)
    asm("mov %%rsp, %0" : "=r"(top));
#elif defined(__aarch64__)
    asm("mov %0, sp" : "=r"(top));
#else
    top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
    return top;
}

}  // namespace detail

// Whether a deep call of `bytes` would run in place: more than `bytes` plus
// kStackMargin left below the caller on the stack it is known to run on. The
// whole cost of a deep call that stays where it is; false until the thread's
// stack was looked up (the first deep call that needs the slow path does it).
[[gnu::always_inline]] inline bool stack_left_covers(std::size_t bytes) {
    const detail::StackRange& range = detail::running_on;
    const std::uintptr_t top = detail::stack_pointer();
    return top > range.low + bytes + kStackMargin && top <= range.high;
}

// Bytes of stack left below the caller on the stack it runs on (the thread's
// own, or the owned stack a deep call moved it to); 0 when the caller lies
// outside the stack this thread is known to run on.
[[gnu::always_inline]] inline std::size_t remaining_stack() {
    const detail::StackRange* range = &detail::running_on;
    if (range->high == 0) [[unlikely]] range = &detail::look_up_thread_stack();
    const std::uintptr_t top = detail::stack_pointer();
    if (top <= range->low || top > range->high) return 0;
    return top - range->low;
}

// A stack the library maps for itself, a guard page below its usable bytes.
// Empty until a deep call needs it; grown when a call needs more than it has,
// and otherwise reused call after call. Movable, never copied; it must not be
// moved or destroyed while a call runs on it.
class OwnedStack {
public:
    OwnedStack() = default;
    OwnedStack(OwnedStack&& other) noexcept;
    OwnedStack& operator=(OwnedStack&& other) noexcept;
    ~OwnedStack();

    // Usable bytes (0 while nothing is mapped).
    std::size_t size() const { return usable_; }

private:
    friend struct OwnedStackAccess;

    void release() noexcept;

    std::byte* mapping_ = nullptr;  // the guard page, then the usable bytes
    std::size_t mapped_ = 0;
    std::size_t usable_ = 0;
    bool in_use_ = false;
};

namespace detail {

using StackJob = void (*)(void*);

// Runs job(context) on `stack` grown to at least `bytes` usable (on a
// temporary stack when `stack` is null or already in use) and returns once it
// ended; an exception it threw is rethrown here, on the caller's stack.
// Throws std::bad_alloc when no stack can be mapped.
void run_on_owned_stack(std::size_t bytes, StackJob job, void* context, OwnedStack* stack);

// The slow path of a deep call: the thread's stack looked up if it was not,
// then f() in place if that stack covers `bytes` after all, or else on an
// owned stack.
template <typename R, typename F>
[[gnu::noinline, gnu::cold]] R call_deep(std::size_t bytes, F& f, OwnedStack* stack) {
    if (remaining_stack() > bytes) return f();
    if constexpr (std::is_void_v<R>) {
        run_on_owned_stack(bytes, [](void* p) { (*static_cast<F*>(p))(); }, &f, stack);
    } else {
        std::optional<R> result;
        auto job = [&] { result.emplace(f()); };
        run_on_owned_stack(bytes, [](void* p) { (*static_cast<decltype(job)*>(p))(); }, &job, stack);
        return std::move(*result);
    }
}

}  // namespace detail

// Runs f() with at least `bytes` of stack below it: in place when the
// calling thread's remaining stack covers `bytes` plus kStackMargin (two
// comparisons, the common case), otherwise on an owned stack of that size,
// `stack` when given (a monitor keeps one for its repeated calls) or a
// temporary one. Either way f runs on the calling thread, so thread-local
// state (the name interner) is the same, and an exception from f reaches the
// caller as thrown. f must not switch stacks itself nor keep pointers into
// its own frames past its return. A hot caller that can check
// stack_left_covers itself and build its closure only on the slow path keeps
// that closure out of its common case.
template <typename F>
std::invoke_result_t<F&> deep_call(std::size_t bytes, F&& f, OwnedStack* stack = nullptr) {
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_reference_v<R>, "a deep call returns a value");
    if (stack_left_covers(bytes)) [[likely]] return f();
    return detail::call_deep<R>(bytes + kStackMargin, f, stack);
}

}  // namespace wexla
