#pragma once

#include <Python.h>

#include <utility>

#include "binding/class_object.hpp"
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

// A new MonitorOutput object around an output of value type T whose input is
// `input` (its step 0), which `fill` completes in place
// (fill(MonitorOutput<T>&)) before anything else sees the object: no output
// is moved. What fill raises drops the object.
template <OutputValueType T, typename Fill>
binding::PyRef make_monitor_output_object(const Step<double>& input, Fill&& fill) {
    binding::PyRef object = binding::emplace_object<MonitorOutputClass>(binding::result_type<MonitorOutputClass>(),
                                                                        std::in_place_type<MonitorOutput<T>>, input);
    fill(binding::as_object<MonitorOutputClass>(object.get())->record.template being_filled<T>());
    return object;
}

}  // namespace wexla::python
