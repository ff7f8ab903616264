/*
 * Resolves signal names to interned names, looking in the monitor's own table before the thread's
 * interner.
 */
#include "signal_cache.hpp"

#include "binding/conversions.hpp"

namespace wexla::python {

InternedName SignalCache::cached_signal_name(std::string_view text) {
    if (const auto found = names_.find(text); found != names_.end()) return *found;
    const InternedName name = intern_name(text);
    names_.insert(name);
    return name;
}

InternedName SignalCache::name_slow(PyObject* signal) {
    const InternedName name = cached_signal_name(binding::to_text(signal));
    // The text conversion above has already raised for anything that is not a str; a str subclass
    // is not remembered and takes the table each time.
    if (PyUnicode_CheckExact(signal)) {
        recent_.remember({binding::PyRef::borrow(signal)}, name);
    }
    return name;
}

}  // namespace wexla::python
