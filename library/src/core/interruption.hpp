#pragma once

namespace wexla {

// A long computation of the core (a large batch, an evaluation of the naive
// algorithm over a long history) asks now and then whether its caller wants
// it stopped: at the interpreter, a Ctrl-C or another signal whose handler
// raised. The caller installs its question for the length of one call with
// an InterruptionScope; with none installed, nothing is ever stopped.
//
// Thrown by poll_interruption when the installed check asks to stop. It
// carries nothing: the check has kept the reason (the interpreter, its
// pending exception).
struct Interrupted {};

// True when the computation is to stop now.
using InterruptionCheck = bool (*)();

namespace detail {
extern thread_local constinit InterruptionCheck interruption_check;
}  // namespace detail

// Throws Interrupted when a check is installed on this thread and asks to
// stop; otherwise returns. Kept out of line: callers ask only every so many
// steps of their work.
void poll_interruption();

// Installs `check` on this thread until the scope ends, then puts back what
// was installed before; a null check (InterruptionScope(nullptr)) turns the
// polls off for the scope.
class InterruptionScope {
public:
    explicit InterruptionScope(InterruptionCheck check) noexcept : previous_(detail::interruption_check) {
        detail::interruption_check = check;
    }
    InterruptionScope(const InterruptionScope&) = delete;
    InterruptionScope& operator=(const InterruptionScope&) = delete;
    ~InterruptionScope() { detail::interruption_check = previous_; }

private:
    InterruptionCheck previous_;
};

}  // namespace wexla
