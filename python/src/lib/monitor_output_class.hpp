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

// The MonitorOutput object a monitor's update returned last, kept by the
// monitor. A caller that drops each result at once (a loop over samples)
// leaves the kept reference the only one, and then nothing else can reach the
// object: the next update refills it in place and returns it again, instead
// of freeing one object and allocating the next. An object the caller still
// holds is never touched; a new one is made and kept instead.
//
// With the interpreter lock, a reference count of 1 says that no other
// reference exists; a free-threaded interpreter answers that question with
// its own call.
class ReusedOutputObject {
public:
    template <OutputValueType T, typename Fill>
    binding::PyRef make(const Step<double>& input, Fill&& fill) {
        if (PyObject* kept = kept_.get(); kept != nullptr && only_reference(kept)) {
            // Unreachable, so no borrow is held. Should fill raise, the
            // half-filled output stays unseen until the next update restarts it.
            MonitorOutput<T>& output = binding::as_object<MonitorOutputClass>(kept)->record.template being_filled<T>();
            output.restart(input);
            fill(output);
            return binding::PyRef::borrow(kept);
        }
        kept_ = {};
        binding::PyRef object = make_monitor_output_object<T>(input, std::forward<Fill>(fill));
        kept_ = binding::PyRef::borrow(object.get());
        return object;
    }

private:
    static bool only_reference(PyObject* object) {
#ifdef Py_GIL_DISABLED
        return PyUnstable_Object_IsUniquelyReferenced(object) != 0;
#else
        return Py_REFCNT(object) == 1;
#endif
    }

    binding::PyRef kept_;
};

}  // namespace wexla::python
