#pragma once

#include <Python.h>

namespace wexla::binding {

// Holds an attachment to the interpreter for the guard's lifetime, nested
// inside the caller's own (a no-op count on a thread that is attached
// already). Members that build many Python objects hold one, so that they
// stay attached on every way out.
class InterpreterAttachment {
public:
    InterpreterAttachment() : state_(PyGILState_Ensure()) {}
    InterpreterAttachment(const InterpreterAttachment&) = delete;
    InterpreterAttachment& operator=(const InterpreterAttachment&) = delete;
    ~InterpreterAttachment() { PyGILState_Release(state_); }

private:
    PyGILState_STATE state_;
};

}  // namespace wexla::binding
