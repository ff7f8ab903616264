#pragma once

#include <Python.h>

#include <cstdint>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace wexla::binding {

// Identifies a live thread: two threads alive at the same time never share
// one (the platform's thread identifier).
using ThreadId = std::uint64_t;

// On Linux the interpreter's thread identifier is pthread_self() itself,
// read here without the detour through the interpreter.
inline ThreadId current_thread_id() {
#if defined(__linux__)
    return static_cast<ThreadId>(pthread_self());
#else
    return PyThread_get_thread_ident();
#endif
}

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
