/*
 * Wraps PyErr_CheckSignals as a yes-or-no check for the core.
 */
#include "binding/signal_check.hpp"

#include <Python.h>

namespace wexla::binding {

bool python_signal_raised() { return PyErr_CheckSignals() != 0; }

}  // namespace wexla::binding
