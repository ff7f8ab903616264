#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace wexla {

// Set under AddressSanitizer (g++ says so by __SANITIZE_ADDRESS__, clang by
// __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define WEXLA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEXLA_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(WEXLA_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

// Bytes of stack kept free beyond a deep call's estimate, for what its
// estimate does not count per level: the frames at the leaves of the
// recursion (allocation, the ignored-step warning's write, an abort's
// unwinding) and a signal handler that may run on top of them. AddressSanitizer
// adds its own runtime's frames (reports, interceptors) to those.
inline constexpr std::size_t kStackMargin = kAddressSanitized ? 256 * 1024 : 64 * 1024;

// Bytes of stack left below the caller on the stack it runs on (the thread's
// own, or the owned stack a deep call moved it to); 0 when the calling frame
// lies outside the stack this thread is known to run on.
//
// A thread's bounds are read once per thread (pthread_getattr_np, which takes
// the main thread's bound from its stack rlimit) and kept.
std::size_t remaining_stack();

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

// The same on a new stack of `bytes` usable, painted beforehand: the bytes
// the job's run wrote below the stack's top, its high-water mark.
std::size_t painted_run(std::size_t bytes, StackJob job, void* context);

template <typename R, typename F>
[[gnu::noinline]] R call_on_owned_stack(std::size_t bytes, F& f, OwnedStack* stack) {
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

// Runs f() with at least `bytes` of stack below it: directly when the calling
// thread's remaining stack covers `bytes` plus kStackMargin (a single
// comparison, the common case), otherwise on an owned stack of that size,
// `stack` when given (a monitor keeps one for its repeated calls) or a
// temporary one. Either way f runs on the calling thread, so thread-local
// state (the name interner) is the same, and an exception from f reaches the
// caller as thrown. f must not switch stacks itself nor keep pointers into
// its own frames past its return.
template <typename F>
std::invoke_result_t<F&> deep_call(std::size_t bytes, F&& f, OwnedStack* stack = nullptr) {
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_reference_v<R>, "a deep call returns a value");
    if (remaining_stack() >= bytes + kStackMargin) [[likely]] return f();
    return detail::call_on_owned_stack<R>(bytes + kStackMargin, f, stack);
}

// Runs f() on a new owned stack of `bytes` usable bytes and returns the
// stack it used at its deepest; how the per-level figures of the deep calls
// are checked.
template <typename F>
std::size_t measure_stack_use(std::size_t bytes, F&& f) {
    return detail::painted_run(bytes, [](void* p) { (void)(*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
}

}  // namespace wexla
