#pragma once

#include <Python.h>

#include "binding/py_ref.hpp"
#include "typed_output.hpp"

namespace wexla::python {

// The Python class MonitorOutput: the result of one update or batch, never
// changed once made, readable from any thread.
struct MonitorOutputClass {
    using Record = TypedOutput;
    static constexpr const char* name = "MonitorOutput";
    static PyTypeObject* type_object();
};

inline PyTypeObject* monitor_output_type_object() { return MonitorOutputClass::type_object(); }

// A new MonitorOutput object that owns the output.
binding::PyRef new_monitor_output_object(TypedOutput output);

}  // namespace wexla::python
