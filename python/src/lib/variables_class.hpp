#pragma once

#include <Python.h>

#include "binding/py_ref.hpp"
#include "core/variables_context.hpp"

namespace wexla::python {

// The native record of a Variables object: one handle on a variables context,
// which it may share with monitors and with other Variables objects.
struct PyVariables {
    VariablesContext context;
};

// The Python class Variables, bound to the thread that made each object
// (the context is a single-thread structure).
struct VariablesClass {
    using Record = PyVariables;
    static constexpr const char* name = "Variables";
    static constexpr const char* record_name = "wexla_python::PyVariables";
    static PyTypeObject* type_object();
};

inline PyTypeObject* variables_type_object() { return VariablesClass::type_object(); }

// A new Variables object around the handle, owned by the calling thread. If
// the object cannot be allocated the handle is released and the
// interpreter's error raised.
binding::PyRef new_variables_object(VariablesContext context);

}  // namespace wexla::python
