#pragma once

#include <Python.h>

#include <string_view>

#include "binding/py_ref.hpp"
#include "core/interned_name.hpp"
#include "core/recent_names.hpp"

namespace wexla::python {

// A monitor's map from signal-name text to interned name, so that a sample
// costs one lookup in the monitor's own table instead of one in the thread's
// interner. It only grows; the monitor's destruction empties it.
//
// In front of the table sit the few str objects seen last, each held by a
// reference of the cache: while it holds the object, the same pointer is the
// same text (a str never changes), so a caller that passes the same str
// object for every sample of a signal skips the text conversion and the
// hashing. Only exact str objects go there; anything else takes the table.
class SignalCache {
public:
    // The name of a signal given as a Python object. Raises the text
    // conversion's error (PythonError) for an object that is not a str or
    // cannot be encoded.
    InternedName name(PyObject* signal) {
        if (const InternedName* recent = recent_.find(signal)) return *recent;
        return name_slow(signal);
    }

    // The name for a text: the cached one, or newly interned and kept.
    InternedName cached_signal_name(std::string_view text);

private:
    InternedName name_slow(PyObject* signal);

    // A str object by identity, held by a reference of the cache.
    struct HeldStr {
        binding::PyRef object;
        friend bool operator==(const HeldStr& key, PyObject* probe) { return key.object.get() == probe; }
    };

    // The keys are the interned names themselves, found by their text: the
    // interned bytes live as long as the process, so the table owns no copy.
    NameSet names_;
    RecentNames<HeldStr, InternedName> recent_;
};

}  // namespace wexla::python
