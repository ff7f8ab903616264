#pragma once

#include <Python.h>

namespace wexla::python {

// The native record of a MonitorOutput object. It is to hold the TypedOutput
// of the monitor engine; until the engine exists it is empty and no object
// of the class is ever made.
struct MonitorOutputRecord {};

// The Python class MonitorOutput: the result of one update, readable from
// any thread.
struct MonitorOutputClass {
    using Record = MonitorOutputRecord;
    static constexpr const char* name = "MonitorOutput";
    static PyTypeObject* type_object();
};

inline PyTypeObject* monitor_output_type_object() { return MonitorOutputClass::type_object(); }

}  // namespace wexla::python
