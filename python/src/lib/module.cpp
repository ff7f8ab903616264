// The extension module wexla_python: its definition and its execution step,
// which fills a new module object with the seven attributes in their order.

#include <Python.h>

#include <string>
#include <string_view>

#include "binding/conversions.hpp"
#include "binding/module_attribute.hpp"
#include "binding/py_ref.hpp"
#include "binding/python_error.hpp"
#include "binding/trap.hpp"
#include "formula_class.hpp"
#include "monitor_class.hpp"
#include "monitor_output_class.hpp"
#include "variables_class.hpp"

namespace wexla::python {

namespace {

using namespace wexla::binding;

// Set by the build from the project version.
constexpr std::string_view kVersion = WEXLA_VERSION;

// The module's docstring; module_exec stores it as __doc__ because the definition's m_doc is left
// null.
constexpr std::string_view kUsage =
    "Online Signal Temporal Logic (STL) monitoring library.\n"
    "\n"
    "This library provides efficient online monitoring of STL formulas with multiple semantics:\n"
    "- DelayedQualitative/EagerQualitative: true/false evaluation\n"
    "- DelayedQuantitative: robustness as a single float value\n"
    "- Rosi: robustness as an interval (min, max)\n"
    "\n"
    "Example using parse_formula (recommended):\n"
    "------------------------------------------\n"
    ">>> import wexla_python\n"
    ">>> # The formula is written in the formula text syntax\n"
    ">>> phi = wexla_python.parse_formula('G[0, 5](x > 0.5)')\n"
    ">>> # Create monitor with DelayedQuantitative semantics\n"
    ">>> monitor = wexla_python.Monitor(phi, semantics='DelayedQuantitative')\n"
    ">>> # Feed data\n"
    ">>> output = monitor.update('x', 1.0, 0.0)\n"
    ">>> # Printing the output shows its verdicts as text\n"
    ">>> print(output)\n"
    ">>> # Access structured data\n"
    ">>> print(output.to_dict())\n"
    "\n"
    "Example using Formula builder methods:\n"
    "--------------------------------------\n"
    ">>> import wexla_python\n"
    ">>> # Create formula: Always[0,5](x > 0.5)\n"
    ">>> phi = wexla_python.Formula.always(0, 5, wexla_python.Formula.gt('x', 0.5))\n"
    ">>> # Create monitor with DelayedQuantitative semantics\n"
    ">>> monitor = wexla_python.Monitor(phi, semantics='DelayedQuantitative')\n"
    ">>> # Feed data\n"
    ">>> output = monitor.update('x', 1.0, 0.0)\n"
    ">>> # __str__ gives the verdict text, __repr__ the debug form\n"
    ">>> print(str(output))  # Display format\n"
    ">>> print(repr(output))  # Debug format\n";

// Builds the parse_formula function bound to this module, with the module's name as its
// __module__. It is registered under the __name__ the built function reports, which comes from
// parse_formula_method, so the attribute name is decided there rather than here. Any failing API
// call throws the pending Python error.
void add_parse_formula(PyObject* module) {
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) throw_pending_error();
    // Owns the new reference from PyModule_GetNameObject so it is released on every path,
    // including the throwing ones below.
    PyRef name_owner = PyRef::steal(module_name);
    PyRef function = PyRef::steal(PyCFunction_NewEx(&parse_formula_method, module, module_name));
    if (!function) throw_pending_error();
    PyRef name_object = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name_object) throw_pending_error();
    // Copied into a std::string so that a stable, null-terminated name backs c_str for the call
    // below.
    const std::string name(to_text(name_object.get()));
    add_module_attribute(module, name.c_str(), function.get());
}

// The execution step of multi-phase initialisation: returns 0 on success, and trap returns -1 when
// the body throws, which makes module creation fail. If a step throws, the attributes added before
// it stay on a module that is then discarded.
int module_exec(PyObject* module) {
    return trap<int>(-1, [&] {
        if (!PyModule_Check(module)) raise_not_an_instance(module, "module");
        add_module_attribute(module, "__version__", kVersion);
        add_module_attribute(module, "__doc__", kUsage);
        add_parse_formula(module);
        add_class(module, "Formula", formula_type_object());
        add_class(module, "Variables", variables_type_object());
        add_class(module, "MonitorOutput", monitor_output_type_object());
        add_class(module, "Monitor", monitor_type_object());
        return 0;
    });
}

// Py_mod_exec makes the interpreter run module_exec on each new module object; the all-zero entry
// ends the array.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    // Free-threaded interpreters may run it without the interpreter lock:
    // the borrow flags and owner-thread checks are the guards.
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// m_size is 0, so the module keeps no per-module state; m_methods is null because module_exec adds
// parse_formula itself.
PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "wexla_python",
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = module_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

}  // namespace wexla::python

// The name must match m_name for the import system to find it; default visibility keeps it
// exported when other symbols are hidden. PyModuleDef_Init only returns the definition, and the
// module object is created and executed afterwards.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_wexla_python() {
    return PyModuleDef_Init(&wexla::python::module_definition);
}
