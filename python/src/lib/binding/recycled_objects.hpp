#pragma once

#include <Python.h>

#include <cstddef>

namespace wexla::binding {

// Py_tp_alloc and Py_tp_free for a class whose objects come and go at the
// rate of the calls that make them (a MonitorOutput per update): the memory
// of a freed object is kept for the next object of the class made on the
// same thread, a few dozen blocks per thread, so that steady use costs no
// trip through the interpreter's allocator and no clearing of the block.
// The blocks come from malloc: a thread that ends frees its own without the
// interpreter.
//
// A made object has its header set by PyObject_Init (type held, one
// reference) and the rest of its block uninitialised: the class's maker
// constructs every field.
PyObject* recycled_alloc(PyTypeObject* type, Py_ssize_t items);
void recycled_free(void* object);

}  // namespace wexla::binding
