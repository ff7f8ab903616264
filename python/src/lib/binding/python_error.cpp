/*
 * Turns a pending Python error into a C++ unwind. Ordinary errors become PythonError. The
 * fatal-error exception coming back out of Python code becomes a wexla::fatal abort carrying the
 * same text.
 */
#include "binding/python_error.hpp"

#include <string>

#include "binding/fatal_error_exception.hpp"
#include "binding/py_ref.hpp"
#include "core/fatal_error.hpp"

namespace wexla::binding {

void throw_pending_error() {
    // When the class was never made, no pending error can be an instance of it, so the check never
    // needs to create it.
    PyObject* fatal_class = existing_fatal_error_exception();
    if (fatal_class == nullptr || !PyErr_ExceptionMatches(fatal_class)) throw PythonError{};

    PyRef exception = PyRef::steal(PyErr_GetRaisedException());
    PySys_WriteStderr("wexla_python: a fatal error was raised by Python code that a call ran; the call is aborted\n");
    PyErr_DisplayException(exception.get());
    std::string message;
    if (PyRef text = PyRef::steal(PyObject_Str(exception.get()))) {
        Py_ssize_t size = 0;
        if (const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size)) message.assign(data, size);
    }
    PyErr_Clear();  // whatever reading the text left; the abort replaces it
    wexla::fatal(std::move(message));
}

void raise(PyObject* type, std::string_view message) {
    if (PyRef text = PyRef::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())))) {
        PyErr_SetObject(type, text.get());
    }
    // If the text itself could not be made, that failure's own error is what stays pending.
    throw PythonError{};
}

}  // namespace wexla::binding
