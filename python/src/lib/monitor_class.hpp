#pragma once

#include <Python.h>

namespace wexla::python {

// The native record of a Monitor object. It is to hold the TypedMonitor, the
// option texts, the variables context and the signal cache; until the
// monitor engine exists it is empty and the constructor refuses.
struct MonitorRecord {};

// The Python class Monitor, bound to the thread that made each object.
struct MonitorClass {
    using Record = MonitorRecord;
    static constexpr const char* name = "Monitor";
    static constexpr const char* record_name = "wexla_python::Monitor";
    static PyTypeObject* type_object();
};

inline PyTypeObject* monitor_type_object() { return MonitorClass::type_object(); }

}  // namespace wexla::python
