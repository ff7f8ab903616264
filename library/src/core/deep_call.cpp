#include "core/deep_call.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>
#include <new>

#if defined(WEXLA_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace wexla {

struct OwnedStackAccess {
    static std::byte* low(const OwnedStack& s) { return s.mapping_ + (s.mapped_ - s.usable_); }
    static bool& in_use(OwnedStack& s) { return s.in_use_; }
    static void reserve(OwnedStack& s, std::size_t bytes);
};

namespace detail {

thread_local constinit StackRange running_on{};

const StackRange& look_up_thread_stack() {
    running_on = {1, 1};
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return running_on;
    void* low = nullptr;
    std::size_t size = 0;
    const int status = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (status == 0) {
        const auto base = reinterpret_cast<std::uintptr_t>(low);
        running_on = {base, base + size};
    }
    return running_on;
}

}  // namespace detail

namespace {

using detail::StackRange;

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void unpoison([[maybe_unused]] std::byte* low, [[maybe_unused]] std::size_t size) {
#if defined(WEXLA_ADDRESS_SANITIZER)
    // Frames that never returned (the switch's own) leave poisoned shadow
    // behind, which must not outlive the stack into the next mapping there.
    __asan_unpoison_memory_region(low, size);
#endif
}

// One run on an owned stack: what the two sides of the switch share.
struct Switch {
    detail::StackJob job;
    void* context;
    std::exception_ptr error;
    // Value-initialised: the sanitizer's swapcontext reads uc_stack of the
    // context it enters, which for the caller's must be empty.
    ucontext_t caller{};
    ucontext_t callee{};
    const void* caller_bottom = nullptr;
    std::size_t caller_size = 0;
};

void start_switch([[maybe_unused]] void** fake_stack, [[maybe_unused]] const void* bottom,
                  [[maybe_unused]] std::size_t size) {
#if defined(WEXLA_ADDRESS_SANITIZER)
    __sanitizer_start_switch_fiber(fake_stack, bottom, size);
#endif
}

void finish_switch([[maybe_unused]] void* fake_stack, [[maybe_unused]] const void** bottom,
                   [[maybe_unused]] std::size_t* size) {
#if defined(WEXLA_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(fake_stack, bottom, size);
#endif
}

// The owned stack's first frame. makecontext passes int arguments only, so
// the Switch's address comes in two halves. No exception leaves it: the
// unwinder never has to cross from one stack to the other.
void enter(unsigned high, unsigned low) {
    auto* s = reinterpret_cast<Switch*>((static_cast<std::uintptr_t>(high) << 32) | low);
    finish_switch(nullptr, &s->caller_bottom, &s->caller_size);
    try {
        s->job(s->context);
    } catch (...) {
        s->error = std::current_exception();
    }
    // Null: this side is done, so the sanitizer may drop its fake frames.
    start_switch(nullptr, s->caller_bottom, s->caller_size);
    swapcontext(&s->callee, &s->caller);
    std::terminate();  // never resumed
}

void run_on(OwnedStack& stack, detail::StackJob job, void* context) {
    Switch s{.job = job, .context = context, .error = nullptr};
    if (getcontext(&s.callee) != 0) throw std::bad_alloc();
    std::byte* low = OwnedStackAccess::low(stack);
    s.callee.uc_stack.ss_sp = low;
    s.callee.uc_stack.ss_size = stack.size();
    s.callee.uc_link = nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(&s);
    makecontext(&s.callee, reinterpret_cast<void (*)()>(&enter), 2, static_cast<unsigned>(address >> 32),
                static_cast<unsigned>(address & 0xffffffffu));

    // Saved as it is, looked up or not yet.
    StackRange& range = detail::running_on;
    const StackRange saved = range;
    range = {reinterpret_cast<std::uintptr_t>(low), reinterpret_cast<std::uintptr_t>(low) + stack.size()};
    bool& in_use = OwnedStackAccess::in_use(stack);
    in_use = true;
    void* fake_stack = nullptr;
    start_switch(&fake_stack, low, stack.size());
    swapcontext(&s.caller, &s.callee);
    finish_switch(fake_stack, nullptr, nullptr);
    in_use = false;
    range = saved;
    if (s.error) std::rethrow_exception(s.error);
}

}  // namespace

void OwnedStackAccess::reserve(OwnedStack& s, std::size_t bytes) {
    if (s.usable_ >= bytes) return;
    const std::size_t page = page_size();
    const std::size_t usable = (bytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    // The stack grows down: an overflow runs into this page and faults.
    if (mprotect(mapping, page, PROT_NONE) != 0) {
        munmap(mapping, usable + page);
        throw std::bad_alloc();
    }
    s.release();
    s.mapping_ = static_cast<std::byte*>(mapping);
    s.mapped_ = usable + page;
    s.usable_ = usable;
}

OwnedStack::OwnedStack(OwnedStack&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      usable_(std::exchange(other.usable_, 0)),
      in_use_(false) {}

OwnedStack& OwnedStack::operator=(OwnedStack&& other) noexcept {
    if (this != &other) {
        release();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        usable_ = std::exchange(other.usable_, 0);
    }
    return *this;
}

OwnedStack::~OwnedStack() { release(); }

void OwnedStack::release() noexcept {
    if (mapping_ == nullptr) return;
    unpoison(mapping_ + (mapped_ - usable_), usable_);
    munmap(mapping_, mapped_);
    mapping_ = nullptr;
    mapped_ = 0;
    usable_ = 0;
}

namespace detail {

void run_on_owned_stack(std::size_t bytes, StackJob job, void* context, OwnedStack* stack) {
    OwnedStack temporary;
    OwnedStack& target = stack != nullptr && !OwnedStackAccess::in_use(*stack) ? *stack : temporary;
    OwnedStackAccess::reserve(target, bytes);
    run_on(target, job, context);
}

}  // namespace detail

}  // namespace wexla
