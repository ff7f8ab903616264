#pragma once

#include <Python.h>

#include <cstddef>
#include <vector>

#include "binding/py_ref.hpp"
#include "core/fatal_error.hpp"

namespace wexla::binding {

namespace detail {
[[noreturn]] inline void keys_changed_during_walk() { wexla::fatal("dictionary keys changed during iteration"); }
}  // namespace detail

// Walks a dict (or subclass) through its own storage, in insertion order,
// calling visit(key, value) with references held for the call; an overridden
// items() or __iter__ plays no part.
//
// The visitor may run Python code that changes the dict, and the walk refuses
// any change of its keys, at a cost of O(1) per entry:
// - before the first visit it takes a snapshot of the dict's keys (a
//   reference to each, so that no key it saw can be freed and its address
//   reused by a new key);
// - before each entry the size must be the same, else the call aborts with
//   "dictionary changed size during iteration";
// - each entry met must be the next key of the snapshot, the same object, and
//   the walk must meet them all, else "dictionary keys changed during
//   iteration": so the walk visits each key that was there at its start once,
//   and no other;
// - after the last visit the dict's keys are compared with the snapshot once
//   more, because an insertion that resizes the dict compacts its storage and
//   can put an added key behind the walk's position, where the walk never
//   meets it.
// A value replaced under an existing key is no change: each value is read
// when the walk reaches its entry. Each read of the dict runs inside its
// critical section, so a free-threaded interpreter never shows a torn entry.
template <typename Visit>
void walk_dict(PyObject* dict, Visit&& visit) {
    std::vector<PyRef> keys;
    keys.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));  // no allocation inside the section
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    Py_BEGIN_CRITICAL_SECTION(dict);
    while (keys.size() < keys.capacity() && PyDict_Next(dict, &position, &key, nullptr)) {
        keys.push_back(PyRef::borrow(key));
    }
    Py_END_CRITICAL_SECTION();
    const auto size = static_cast<Py_ssize_t>(keys.size());  // the dict's, unless another thread changed it

    position = 0;
    for (std::size_t met = 0;; ++met) {
        if (PyDict_GET_SIZE(dict) != size) wexla::fatal("dictionary changed size during iteration");
        PyObject* value = nullptr;
        int found = 0;
        Py_BEGIN_CRITICAL_SECTION(dict);
        found = PyDict_Next(dict, &position, &key, &value);
        if (found) Py_INCREF(value);
        Py_END_CRITICAL_SECTION();
        if (!found) {
            // The end before the last key: a resize moved the entries not yet
            // met behind the position (a key added and deleted again).
            if (met != keys.size()) detail::keys_changed_during_walk();
            break;
        }
        const PyRef held_value = PyRef::steal(value);
        if (met == keys.size() || key != keys[met].get()) detail::keys_changed_during_walk();
        visit(key, value);  // the key is held by the snapshot
    }

    bool same = true;
    position = 0;
    Py_BEGIN_CRITICAL_SECTION(dict);
    for (std::size_t i = 0; same && PyDict_Next(dict, &position, &key, nullptr); ++i) {
        same = i < keys.size() && key == keys[i].get();
    }
    Py_END_CRITICAL_SECTION();
    if (!same) detail::keys_changed_during_walk();
}

}  // namespace wexla::binding
