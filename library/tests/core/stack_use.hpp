#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/deep_call.hpp"

namespace wexla {

namespace stack_use {

constexpr unsigned char kPaint = 0xa5;

// Byte by byte through a volatile pointer: neither a call to memset, which
// AddressSanitizer checks against the shadow that an earlier run's frames
// left, nor a loop the compiler turns into one.
[[gnu::no_sanitize_address, gnu::noinline]] inline void paint(std::uintptr_t low, std::size_t size) {
    auto* bytes = reinterpret_cast<volatile unsigned char*>(low);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = kPaint;
}

// Bytes from the first one the run changed up to the top.
[[gnu::no_sanitize_address, gnu::noinline]] inline std::size_t used_bytes(std::uintptr_t low, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(low);
    std::size_t untouched = 0;
    while (untouched < size && bytes[untouched] == kPaint) ++untouched;
    return size - untouched;
}

template <typename F>
void run_on(OwnedStack& stack, std::size_t bytes, F& f) {
    detail::run_on_owned_stack(bytes, [](void* p) { (*static_cast<F*>(p))(); }, &f, &stack);
}

}  // namespace stack_use

// Runs f() on a new owned stack of `bytes` usable bytes and returns the
// stack it used at its deepest: how the per-level figures of the deep calls
// are checked. A first run on the stack reads where it lies (the stack the
// thread runs on during a run); the stack is then painted from its caller's
// side and f runs on it, which leaves its high-water mark in the paint.
template <typename F>
std::size_t measure_stack_use(std::size_t bytes, F&& f) {
    OwnedStack stack;
    detail::StackRange range;
    auto locate = [&range] { range = detail::running_on; };
    stack_use::run_on(stack, bytes, locate);
    const std::size_t size = range.high - range.low;
    stack_use::paint(range.low, size);
    auto job = [&f] { (void)f(); };
    stack_use::run_on(stack, bytes, job);
    return stack_use::used_bytes(range.low, size);
}

}  // namespace wexla
