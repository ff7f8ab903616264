#include "monitor_output_class.hpp"

#include "binding/class_members.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

PyType_Slot monitor_output_slots[] = {
    {Py_tp_dealloc, dealloc_slot<MonitorOutputClass>()},
    {0, nullptr},
};

PyType_Spec monitor_output_spec = {
    .name = "wexla_python.wexla_python.MonitorOutput",
    .basicsize = sizeof(Object<MonitorOutputClass>),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = monitor_output_slots,
};

CreateOnce monitor_output_type;

}  // namespace

PyTypeObject* MonitorOutputClass::type_object() { return type_from_spec(monitor_output_type, monitor_output_spec); }

}  // namespace wexla::python
