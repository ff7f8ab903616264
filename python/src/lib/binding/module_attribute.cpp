/*
 * Publishes values on a module: each name is appended to __all__, which is made as an empty list
 * when absent, before the attribute itself is set. Python API failures unwind through
 * throw_pending_error. A failed append to __all__ instead aborts the call with the interpreter's
 * message as its text.
 */
#include "binding/module_attribute.hpp"

#include <string>

#include "binding/class_object.hpp"
#include "binding/py_ref.hpp"
#include "binding/python_error.hpp"
#include "core/fatal_error.hpp"

namespace wexla::binding {

namespace {

// The module's __all__ list (a new reference).
PyRef all_list(PyObject* module) {
    PyObject* found = nullptr;
    // A negative result is a lookup error other than a missing attribute; a missing one leaves
    // found null.
    if (PyObject_GetOptionalAttrString(module, "__all__", &found) < 0) throw_pending_error();
    PyRef all = PyRef::steal(found);
    if (!all) {
        all = PyRef::steal(PyList_New(0));
        if (!all) throw_pending_error();
        if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw_pending_error();
    }
    if (!PyList_Check(all.get())) raise_not_an_instance(all.get(), "list");
    return all;
}

std::string pending_error_text() {
    // Takes the pending exception out of the error indicator so its text can be read; if reading
    // fails, that error is cleared and the text stays empty.
    PyRef error = PyRef::steal(PyErr_GetRaisedException());
    std::string text;
    if (PyRef message = PyRef::steal(PyObject_Str(error.get()))) {
        Py_ssize_t size = 0;
        if (const char* data = PyUnicode_AsUTF8AndSize(message.get(), &size)) text.assign(data, size);
    }
    PyErr_Clear();
    return text;
}

}  // namespace

void add_module_attribute(PyObject* module, const char* name, PyObject* value) {
    PyRef all = all_list(module);
    PyRef name_object = PyRef::steal(PyUnicode_FromString(name));
    if (!name_object) throw_pending_error();
    if (PyList_Append(all.get(), name_object.get()) < 0) {
        wexla::fatal("could not append __name__ to __all__: " + pending_error_text());
    }
    if (PyObject_SetAttr(module, name_object.get(), value) < 0) throw_pending_error();
}

void add_module_attribute(PyObject* module, const char* name, std::string_view text) {
    PyRef value = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!value) throw_pending_error();
    add_module_attribute(module, name, value.get());
}

void add_class(PyObject* module, const char* name, PyTypeObject* type) {
    if (type == nullptr) throw_pending_error();  // its creation failed
    add_module_attribute(module, name, reinterpret_cast<PyObject*>(type));
}

}  // namespace wexla::binding
