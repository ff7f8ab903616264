#pragma once

#include <Python.h>

#include <string_view>

namespace wexla::binding {

// Adds one attribute to the module and appends its name to the module's
// __all__ (made as an empty list when missing; an __all__ that is not a list
// is the conversion TypeError). The name goes into __all__ first, then the
// attribute is set. Raises on failure.
void add_module_attribute(PyObject* module, const char* name, PyObject* value);
void add_module_attribute(PyObject* module, const char* name, std::string_view text);
void add_class(PyObject* module, const char* name, PyTypeObject* type);

}  // namespace wexla::binding
