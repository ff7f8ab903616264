#pragma once

#include <Python.h>

#include <atomic>

namespace wexla::binding {

// A Python object that is made at most once per process and then kept until
// the process ends (the classes' type objects, the fatal-error exception
// class). The fast path is one acquire load. A second thread that arrives
// while the first is still making it waits on a PyMutex, which detaches from
// the interpreter while it blocks, so the maker can take the interpreter
// lock meanwhile.
class CreateOnce {
public:
    // The object, made by `make` (a new reference, or null with a Python
    // error set) on first use. Returns a borrowed reference, or null with the
    // error of the failed attempt set; a later call tries again.
    template <typename Make>
    PyObject* get(Make&& make) {
        if (PyObject* object = object_.load(std::memory_order_acquire)) return object;
        PyMutex_Lock(&lock_);
        PyObject* object = object_.load(std::memory_order_acquire);
        if (object == nullptr) {
            object = make();
            if (object != nullptr) object_.store(object, std::memory_order_release);
        }
        PyMutex_Unlock(&lock_);
        return object;
    }

    // The object when it has been made, else null; never makes it.
    PyObject* existing() const { return object_.load(std::memory_order_acquire); }

private:
    std::atomic<PyObject*> object_{nullptr};
    PyMutex lock_{};
};

}  // namespace wexla::binding
