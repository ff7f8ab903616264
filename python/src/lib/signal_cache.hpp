#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "binding/py_ref.hpp"
#include "core/interned_name.hpp"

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
        for (const Recent& recent : recent_) {
            if (recent.object.get() == signal) return recent.name;
        }
        return name_slow(signal);
    }

    // The name for a text: the cached one, or newly interned and kept.
    InternedName cached_signal_name(std::string_view text);

private:
    InternedName name_slow(PyObject* signal);

    struct Recent {
        binding::PyRef object;
        InternedName name;
    };
    static constexpr std::size_t kRecent = 4;

    // The keys are the interned names themselves, found by their text: the
    // interned bytes live as long as the process, so the table owns no copy.
    NameSet names_;
    std::array<Recent, kRecent> recent_{};
    std::size_t next_recent_ = 0;
};

}  // namespace wexla::python
