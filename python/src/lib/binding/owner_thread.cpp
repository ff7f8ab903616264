#include "binding/owner_thread.hpp"

#include <string>

#include "core/fatal_error.hpp"

namespace wexla::binding {

void abort_foreign_thread(ThreadId owner, const char* record_name) {
    wexla::fatal("thread check failed, calling thread " + std::to_string(current_thread_id()) +
                 " is not owner thread " + std::to_string(owner) + ": " + record_name +
                 " is unsendable, but sent to another thread");
}

bool check_owner_thread_on_drop(const OwnerThread& owner, const char* record_name, PyTypeObject* type) {
    if (owner.id == current_thread_id()) return true;
    // Dealloc may run while another exception is pending: keep it aside.
    PyObject* pending = PyErr_GetRaisedException();
    const std::string message = std::string(record_name) + " is unsendable, but is being dropped on another thread";
    PyErr_SetString(PyExc_RuntimeError, message.c_str());
    // The object is half gone: the hook is told about its type, never handed
    // the object itself.
    PyErr_WriteUnraisable(reinterpret_cast<PyObject*>(type));
    PyErr_SetRaisedException(pending);
    return false;
}

}  // namespace wexla::binding
