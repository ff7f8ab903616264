#pragma once

#include <Python.h>

#include <string>

#include "binding/python_error.hpp"

namespace wexla::binding {

// Issues a DeprecationWarning through the interpreter's warning machinery at
// stack level 1, so that it is attributed to the line that made the call.
// When the machinery raises (warnings turned into errors), the call fails
// with that exception.
inline void warn_deprecated(const std::string& message) {
    if (PyErr_WarnEx(PyExc_DeprecationWarning, message.c_str(), 1) < 0) throw_pending_error();
}

}  // namespace wexla::binding
