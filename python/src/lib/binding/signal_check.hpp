#pragma once

namespace wexla::binding {

// The core's interruption check for calls from the interpreter: runs the
// Python signal handlers that are due. True, with the handler's exception
// pending (KeyboardInterrupt for a Ctrl-C), when one raised; the core then
// unwinds with wexla::Interrupted, which the trap passes on as that
// exception. Off the main thread nothing is due and it is always false.
bool python_signal_raised();

}  // namespace wexla::binding
