#pragma once

#include <Python.h>

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace wexla::binding {

// Thrown when a Python exception is pending and the call must unwind to its
// trap, which hands that exception to the interpreter. It carries nothing:
// the exception itself is the interpreter's pending error.
struct PythonError {};

// A Python API call failed and left its error pending. When that error is the
// fatal-error exception, raised by Python code that the call ran (a __float__
// method, an iterator), it is no ordinary error: a notice and its traceback
// go to standard error and the abort goes on as a wexla::FatalError with the
// same text. Anything else unwinds as PythonError.
[[noreturn]] void throw_pending_error();

// Sets `type` with the message as the pending error and unwinds.
[[noreturn]] void raise(PyObject* type, std::string_view message);

// An error value of the core is raised as ValueError with its text.
template <typename T>
T value_or_raise(std::expected<T, std::string>&& result) {
    if (!result) raise(PyExc_ValueError, result.error());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace wexla::binding
