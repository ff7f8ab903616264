/*
 * Builds the Python class Variables, a thin wrapper over a variables context handle: each method
 * converts its Python arguments, calls the matching context operation, and converts the result
 * back, with None standing for a missing entry. All methods take the object's borrow shared, so
 * every change is made inside the context itself. The class object is made from variables_spec
 * when type_object is called, and new_variables_object wraps a handle that monitors or other
 * Variables objects may already hold.
 */
#include "variables_class.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "binding/class_members.hpp"
#include "binding/conversions.hpp"
#include "binding/result_objects.hpp"
#include "core/number_text.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

// Every member takes the object's borrow shared, also those that change the
// context: the change happens inside the shared context, which guards itself
// only while its operation runs, after the arguments are converted. So a
// __float__ that calls back into the same object finds both free.

PyRef float_or_none(std::optional<double> value) { return value ? new_float(*value) : none(); }

// Takes no arguments and always starts a fresh context, unlike new_variables_object, which wraps a
// handle it is given.
constexpr Parameters<0> new_parameters{"Variables.__new__", {}};
PyRef new_variables(PyTypeObject* type, const Arguments<0>&) {
    return new_object<VariablesClass>(type, PyVariables{new_variables_context()});
}

constexpr Parameters<2> set_parameters{"Variables.set", {"name", "value"}};
PyRef set(PyVariables& variables, const Arguments<2>& arguments) {
    // Both arguments are converted before the context is touched, so a failing conversion raises
    // with the context unchanged.
    const std::string_view name = arguments.convert(0, to_text);
    const double value = arguments.convert(1, to_float);
    variables.context.set(name, value);
    return none();
}

constexpr Parameters<1> get_parameters{"Variables.get", {"name"}};
// A name that is not present gives None rather than raising; after set("a", 1), get("a") gives
// 1.0.
PyRef get(PyVariables& variables, const Arguments<1>& arguments) {
    return float_or_none(variables.context.get(arguments.convert(0, to_text)));
}

constexpr Parameters<1> contains_parameters{"Variables.contains", {"name"}};
PyRef contains(PyVariables& variables, const Arguments<1>& arguments) {
    return new_bool(variables.context.contains(arguments.convert(0, to_text)));
}

PyRef names(PyVariables& variables) {
    const auto names = variables.context.names();
    // The list is sized up front, and each slot is filled in order with PyList_SET_ITEM, which
    // takes over the new str's reference.
    PyRef list = checked_new(PyList_New(static_cast<Py_ssize_t>(names.size())));
    for (std::size_t i = 0; i < names.size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), new_text(names[i].view()).release());
    }
    return list;
}

constexpr Parameters<1> remove_parameters{"Variables.remove", {"name"}};
PyRef remove(PyVariables& variables, const Arguments<1>& arguments) {
    // Returns the removed value, or None when the name was absent, the same shape as get.
    return float_or_none(variables.context.remove(arguments.convert(0, to_text)));
}

PyRef clear(PyVariables& variables) {
    variables.context.clear();
    return none();
}

// "Variables({a: 1, b: 0.5})", entries in the context's own order.
PyRef text(PyVariables& variables) {
    // With no entries the loop never runs and the text is "Variables({})".
    std::string out = "Variables({";
    bool first = true;
    for (const auto& [name, value] : variables.context.items()) {
        // The separator goes before every entry but the first, so no trailing ", " is left.
        if (!first) out += ", ";
        first = false;
        out += name.view();
        out += ": ";
        append_shortest_decimal(out, value);
    }
    out += "})";
    return new_text(out);
}

PyMethodDef variables_methods[] = {
    method<VariablesClass, Borrow::shared, set_parameters, set>("set", "set($self, name, value)\n--\n\n"),
    method<VariablesClass, Borrow::shared, get_parameters, get>("get", "get($self, name)\n--\n\n"),
    method<VariablesClass, Borrow::shared, contains_parameters, contains>("contains",
                                                                          "contains($self, name)\n--\n\n"),
    method_noargs<VariablesClass, Borrow::shared, names>("names", "names($self)\n--\n\n"),
    method<VariablesClass, Borrow::shared, remove_parameters, remove>("remove", "remove($self, name)\n--\n\n"),
    method_noargs<VariablesClass, Borrow::shared, clear>("clear", "clear($self)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

// str and repr both give the same text.
PyType_Slot variables_slots[] = {
    {Py_tp_doc, const_cast<char*>("Variables()\n--\n\n")},
    {Py_tp_new, constructor<VariablesClass, new_parameters, new_variables>()},
    {Py_tp_dealloc, dealloc_slot<VariablesClass>()},
    {Py_tp_str, text_slot<VariablesClass, text>()},
    {Py_tp_repr, text_slot<VariablesClass, text>()},
    {Py_tp_methods, variables_methods},
    {0, nullptr},
};

PyType_Spec variables_spec = {
    .name = "wexla_python.wexla_python.Variables",
    .basicsize = sizeof(Object<VariablesClass>),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = variables_slots,
};

// Holds the class made from variables_spec, which type_object passes to type_from_spec.
CreateOnce variables_type;

}  // namespace

PyTypeObject* VariablesClass::type_object() { return type_from_spec(variables_type, variables_spec); }

PyRef new_variables_object(VariablesContext context) {
    // The object wraps the given handle instead of making a new context, so it sees the same
    // variables as everything else holding that handle.
    return new_object<VariablesClass>(PyVariables{std::move(context)});
}

}  // namespace wexla::python
