#include "monitor_class.hpp"

#include "binding/class_members.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

constexpr Parameters<7> new_parameters{
    "Monitor.__new__",
    {"formula", "semantics", "algorithm", "synchronization", "signal_interpolation", "variables", "init_signals"},
    1,
};

// The arguments are matched so that a call is checked as it will be; the
// monitor itself arrives with the monitor engine.
PyRef new_monitor(PyTypeObject*, const Arguments<7>&) {
    raise(PyExc_NotImplementedError, "Monitor is not available yet");
}

PyType_Slot monitor_slots[] = {
    {Py_tp_doc, const_cast<char*>("Monitor(formula, semantics=\"DelayedQuantitative\", algorithm=\"Incremental\", "
                                  "synchronization=None, signal_interpolation=None, variables=None, "
                                  "init_signals=None)\n--\n\n")},
    {Py_tp_new, constructor<MonitorClass, new_parameters, new_monitor>()},
    {Py_tp_dealloc, dealloc_slot<MonitorClass>()},
    {0, nullptr},
};

PyType_Spec monitor_spec = {
    .name = "wexla_python.wexla_python.Monitor",
    .basicsize = sizeof(Object<MonitorClass>),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = monitor_slots,
};

CreateOnce monitor_type;

}  // namespace

PyTypeObject* MonitorClass::type_object() { return type_from_spec(monitor_type, monitor_spec); }

}  // namespace wexla::python
