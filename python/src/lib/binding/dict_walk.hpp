#pragma once

#include <Python.h>

#include "binding/py_ref.hpp"
#include "core/fatal_error.hpp"

namespace wexla::binding {

// Walks a dict (or subclass) through its own storage, in insertion order,
// calling visit(key, value) with references held for the call; an overridden
// items() or __iter__ plays no part. The visitor may run Python code that
// changes the dict: a change of its size, or of its keys at the same size,
// aborts the call with "dictionary changed size during iteration" or
// "dictionary keys changed during iteration". Each read of the next entry
// runs inside the dict's critical section, so a free-threaded interpreter
// never shows a torn entry.
template <typename Visit>
void walk_dict(PyObject* dict, Visit&& visit) {
    const Py_ssize_t size = PyDict_GET_SIZE(dict);
    Py_ssize_t remaining = size;
    Py_ssize_t position = 0;
    for (;;) {
        if (PyDict_GET_SIZE(dict) != size) wexla::fatal("dictionary changed size during iteration");
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        int found = 0;
        Py_BEGIN_CRITICAL_SECTION(dict);
        found = PyDict_Next(dict, &position, &key, &value);
        if (found) {
            Py_INCREF(key);
            Py_INCREF(value);
        }
        Py_END_CRITICAL_SECTION();
        if (!found) return;
        const PyRef held_key = PyRef::steal(key);
        const PyRef held_value = PyRef::steal(value);
        // More entries than the dict had at the start: keys were replaced.
        if (remaining == 0) wexla::fatal("dictionary keys changed during iteration");
        --remaining;
        visit(key, value);
    }
}

}  // namespace wexla::binding
