#pragma once

#include <Python.h>

#include <string_view>

#include "binding/py_ref.hpp"

namespace wexla::binding {

[[noreturn]] void abort_null_object();

// Takes over an object that the interpreter made for a result. When it could
// not make it (memory exhausted), the pending error goes to the
// unraisable-exception hook and the call aborts with "PyObject pointer is
// null".
inline PyRef checked_new(PyObject* object) {
    if (object == nullptr) abort_null_object();
    return PyRef::steal(object);
}

inline PyRef new_text(std::string_view text) {
    return checked_new(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}
inline PyRef new_float(double value) { return checked_new(PyFloat_FromDouble(value)); }
inline PyRef new_bool(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }
inline PyRef none() { return PyRef::borrow(Py_None); }

}  // namespace wexla::binding
