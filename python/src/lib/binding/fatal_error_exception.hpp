#pragma once

#include <Python.h>

#include <string_view>

namespace wexla::binding {

// The Python exception class of an aborted call (a broken precondition of the
// core, a call on a thread-bound object from another thread). It derives
// directly from BaseException, so that like SystemExit it passes through
// handlers for Exception. Made once per process, on first use; it is not an
// attribute of the module.
//
// Borrowed reference, or null with the creation's error set.
PyObject* fatal_error_exception();

// The class when it has been made, else null (never makes it).
PyObject* existing_fatal_error_exception();

// Sets the fatal-error exception with the abort text as the pending error.
void set_fatal_error(std::string_view message);

}  // namespace wexla::binding
