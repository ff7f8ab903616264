#pragma once

#include <Python.h>

#include <cstdint>

namespace wexla::binding {

// Identifies a live thread: two threads alive at the same time never share
// one (the platform's thread identifier).
using ThreadId = std::uint64_t;

inline ThreadId current_thread_id() { return PyThread_get_thread_ident(); }

// The creating thread of a thread-bound object (Monitor, Variables), whose
// native record holds single-thread structures.
struct OwnerThread {
    ThreadId id = current_thread_id();
};

[[noreturn]] void abort_foreign_thread(ThreadId owner, const char* record_name);

// Aborts the call (the fatal-error exception) unless the calling thread is
// the owner. Nothing of the object has been touched when it aborts.
inline void check_owner_thread(const OwnerThread& owner, const char* record_name) {
    if (owner.id != current_thread_id()) abort_foreign_thread(owner.id, record_name);
}

// For the dealloc slot: true when the calling thread is the owner and the
// native record may be destroyed. On another thread it writes the
// RuntimeError "... is unsendable, but is being dropped on another thread"
// to the unraisable-exception hook (raising nothing into the caller) and
// returns false: the record and all it holds are then left unfreed, since
// they must not be touched off their thread.
bool check_owner_thread_on_drop(const OwnerThread& owner, const char* record_name, PyTypeObject* type);

}  // namespace wexla::binding
