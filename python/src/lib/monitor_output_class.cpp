#include "monitor_output_class.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "binding/class_members.hpp"
#include "binding/interpreter_attachment.hpp"
#include "binding/result_objects.hpp"
#include "core/duration.hpp"
#include "monitor/debug_text.hpp"
#include "monitor/verdicts.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

// The one rule by which engine values cross into Python.
PyRef python_value(bool value) { return new_bool(value); }
PyRef python_value(double value) { return new_float(value); }
PyRef python_value(RobustnessInterval value) {
    PyRef lower = new_float(value.lo);
    PyRef upper = new_float(value.hi);
    PyRef pair = checked_new(PyTuple_New(2));
    PyTuple_SET_ITEM(pair.get(), 0, lower.release());
    PyTuple_SET_ITEM(pair.get(), 1, upper.release());
    return pair;
}
PyRef python_time(Duration time) { return new_float(duration_to_seconds(time)); }
PyRef python_name(InternedName name) { return new_text(name.view()); }

// A field of the input step, or None for an empty batch.
template <typename Read>
PyRef input_field(const TypedOutput& output, Read read) {
    return output.visit([&](const auto& o) {
        const std::optional<Step<double>> input = o.input();
        return input ? read(*input) : none();
    });
}

PyRef input_signal(TypedOutput& output) {
    return input_field(output, [](const Step<double>& s) { return python_name(s.signal); });
}
PyRef input_timestamp(TypedOutput& output) {
    return input_field(output, [](const Step<double>& s) { return python_time(s.timestamp); });
}
PyRef input_value(TypedOutput& output) {
    return input_field(output, [](const Step<double>& s) { return python_value(s.value); });
}

PyRef has_verdicts(TypedOutput& output) {
    // The outputs of all entries are kept in one list: some entry has one
    // exactly when that list is not empty.
    return new_bool(output.visit([](const auto& o) { return !o.output_records().empty(); }));
}

PyRef total_raw_outputs(TypedOutput& output) {
    const std::size_t total = output.visit([](const auto& o) { return o.output_records().size(); });
    return checked_new(PyLong_FromSize_t(total));
}

PyRef is_pending(TypedOutput& output) {
    return new_bool(output.visit([](const auto& o) { return o.evaluations().empty(); }));
}

// [(time, value), ...]: one per distinct time, ascending, the last output for
// a time winning.
PyRef verdicts(TypedOutput& output) {
    InterpreterAttachment attached;
    return output.visit([](const auto& o) {
        const auto verdicts = collect_verdicts(o);
        PyRef list = checked_new(PyList_New(static_cast<Py_ssize_t>(verdicts.size())));
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            PyRef time = python_time(verdicts[i].timestamp);
            PyRef value = python_value(verdicts[i].value);
            PyRef pair = checked_new(PyTuple_New(2));
            PyTuple_SET_ITEM(pair.get(), 0, time.release());
            PyTuple_SET_ITEM(pair.get(), 1, value.release());
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair.release());
        }
        return list;
    });
}

// The dict keys of to_dict, made once per call and shared by all its dicts.
struct DictKeys {
    PyRef input_signal = new_text("input_signal");
    PyRef input_timestamp = new_text("input_timestamp");
    PyRef input_value = new_text("input_value");
    PyRef evaluations = new_text("evaluations");
    PyRef sync_step_signal = new_text("sync_step_signal");
    PyRef sync_step_timestamp = new_text("sync_step_timestamp");
    PyRef sync_step_value = new_text("sync_step_value");
    PyRef outputs = new_text("outputs");
    PyRef timestamp = new_text("timestamp");
    PyRef value = new_text("value");
};

// A refused store is the interpreter's own error; the objects made so far go
// with the unwinding.
void store(PyObject* dict, const PyRef& key, PyRef value) {
    if (PyDict_SetItem(dict, key.get(), value.get()) < 0) throw_pending_error();
}

// The str of a signal name. The names of one output are few and repeat, and
// an interned name's bytes are shared: the last one's object is reused.
class NameObjects {
public:
    PyRef get(InternedName name) {
        if (!last_ || name.data() != last_name_.data() || name.size() != last_name_.size()) {
            last_ = python_name(name);
            last_name_ = name;
        }
        return PyRef::borrow(last_.get());
    }

private:
    PyRef last_;
    InternedName last_name_;
};

// The raw outputs as plain data, keys in this order:
//   input_signal, input_timestamp, input_value, evaluations: [
//     {sync_step_signal, sync_step_timestamp, sync_step_value, outputs: [{timestamp, value}, ...]}, ...]
// Nothing is merged by time.
PyRef to_dict(TypedOutput& output) {
    InterpreterAttachment attached;
    const DictKeys keys;
    return output.visit([&](const auto& o) {
        PyRef dict = checked_new(PyDict_New());
        const std::optional<Step<double>> input = o.input();
        store(dict.get(), keys.input_signal, input ? python_name(input->signal) : none());
        store(dict.get(), keys.input_timestamp, input ? python_time(input->timestamp) : none());
        store(dict.get(), keys.input_value, input ? python_value(input->value) : none());

        NameObjects names;
        const auto entries = o.evaluations();
        PyRef evaluations = checked_new(PyList_New(static_cast<Py_ssize_t>(entries.size())));
        Py_ssize_t i = 0;
        for (const auto& entry : entries) {
            PyRef evaluation = checked_new(PyDict_New());
            store(evaluation.get(), keys.sync_step_signal, names.get(entry.sync_step.signal));
            store(evaluation.get(), keys.sync_step_timestamp, python_time(entry.sync_step.timestamp));
            store(evaluation.get(), keys.sync_step_value, python_value(entry.sync_step.value));
            const auto records = entry.outputs.records();
            PyRef outputs = checked_new(PyList_New(static_cast<Py_ssize_t>(records.size())));
            for (std::size_t k = 0; k < records.size(); ++k) {
                PyRef item = checked_new(PyDict_New());
                store(item.get(), keys.timestamp, python_time(records[k].timestamp()));
                store(item.get(), keys.value, python_value(records[k].value));
                PyList_SET_ITEM(outputs.get(), static_cast<Py_ssize_t>(k), item.release());
            }
            store(evaluation.get(), keys.outputs, std::move(outputs));
            PyList_SET_ITEM(evaluations.get(), i++, evaluation.release());
        }
        store(dict.get(), keys.evaluations, std::move(evaluations));
        return dict;
    });
}

PyRef verdict_text(TypedOutput& output) {
    return new_text(output.visit([](const auto& o) { return format_verdicts(o); }));
}

PyRef debug_text_of(TypedOutput& output) {
    return new_text(output.visit([](const auto& o) { return debug_text(o); }));
}

PyGetSetDef monitor_output_properties[] = {
    property<MonitorOutputClass, input_signal>(
        "input_signal", "Signal name of the last input step, or `None` for an empty batch."),
    property<MonitorOutputClass, input_timestamp>(
        "input_timestamp", "Timestamp of the last input step, or `None` for an empty batch."),
    property<MonitorOutputClass, input_value>(
        "input_value", "Value of the last input step, or `None` for an empty batch."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The four old names are second entries of the same functions: the same
// behaviour, no warning, only their documentation says so.
PyMethodDef monitor_output_methods[] = {
    method_noargs<MonitorOutputClass, Borrow::shared, to_dict>("to_dict", "to_dict($self)\n--\n\n"),
    method_noargs<MonitorOutputClass, Borrow::shared, has_verdicts>("has_verdicts", "has_verdicts($self)\n--\n\n"),
    method_noargs<MonitorOutputClass, Borrow::shared, total_raw_outputs>("total_raw_outputs",
                                                                         "total_raw_outputs($self)\n--\n\n"),
    method_noargs<MonitorOutputClass, Borrow::shared, is_pending>("is_pending", "is_pending($self)\n--\n\n"),
    method_noargs<MonitorOutputClass, Borrow::shared, has_verdicts>(
        "has_outputs", "has_outputs($self)\n--\n\nDeprecated: use has_verdicts() instead."),
    method_noargs<MonitorOutputClass, Borrow::shared, total_raw_outputs>(
        "total_outputs", "total_outputs($self)\n--\n\nDeprecated: use total_raw_outputs() instead."),
    method_noargs<MonitorOutputClass, Borrow::shared, is_pending>(
        "is_empty", "is_empty($self)\n--\n\nDeprecated: use is_pending() instead."),
    method_noargs<MonitorOutputClass, Borrow::shared, verdicts>("verdicts", "verdicts($self)\n--\n\n"),
    method_noargs<MonitorOutputClass, Borrow::shared, verdicts>(
        "finalize", "finalize($self)\n--\n\nDeprecated: use verdicts() instead."),
    {nullptr, nullptr, 0, nullptr},
};

// The objects' memory comes from the interpreter's object allocator (the
// default allocation and free slots), as a free-threaded interpreter requires
// of every object.
PyType_Slot monitor_output_slots[] = {
    {Py_tp_dealloc, dealloc_slot<MonitorOutputClass>()},
    {Py_tp_str, text_slot<MonitorOutputClass, verdict_text>()},
    {Py_tp_repr, text_slot<MonitorOutputClass, debug_text_of>()},
    {Py_tp_methods, monitor_output_methods},
    {Py_tp_getset, monitor_output_properties},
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

PyRef new_monitor_output_object(TypedOutput output) {
    return new_object<MonitorOutputClass>(std::move(output));
}

}  // namespace wexla::python
