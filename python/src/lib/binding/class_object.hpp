#pragma once

#include <Python.h>

#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "binding/borrow.hpp"
#include "binding/create_once.hpp"
#include "binding/owner_thread.hpp"
#include "binding/py_ref.hpp"
#include "binding/python_error.hpp"
#include "core/fatal_error.hpp"

namespace wexla::binding {

// Every class of the module describes itself to the layer by a traits struct:
//
//     struct VariablesClass {
//         using Record = PyVariables;                   // the native record
//         static constexpr const char* name = "Variables";
//         static constexpr const char* record_name = "wexla_python::PyVariables";  // thread-bound only
//         static PyTypeObject* type_object();           // made once, then cached
//     };
//
// A class with a `record_name` is bound to the thread that made each object.
template <typename Class>
concept ThreadBound = requires { Class::record_name; };

struct NoOwnerThread {};

// The layout of every object: the interpreter's header, the native record,
// then the binding fields. Only ever reached through a PyObject* that the
// interpreter allocated for the class.
template <typename Class>
struct Object {
    PyObject header;
    typename Class::Record record;
    BorrowFlag borrow_flag;
    [[no_unique_address]] std::conditional_t<ThreadBound<Class>, OwnerThread, NoOwnerThread> owner_thread;
};

template <typename Class>
Object<Class>* as_object(PyObject* object) {
    return reinterpret_cast<Object<Class>*>(object);
}

// The type object from its PyType_Spec, made on first use and kept for the process
// (a borrowed reference, or null with the error set). The types belong to no
// module object: a re-import adds the same types again.
inline PyTypeObject* type_from_spec(CreateOnce& once, PyType_Spec& spec) {
    return reinterpret_cast<PyTypeObject*>(once.get([&] { return PyType_FromSpec(&spec); }));
}

// The class's type object for a call that makes an object of it. After a
// successful import it always exists; should it not, the error is reported
// as unraisable and the call aborts.
template <typename Class>
PyTypeObject* result_type() {
    if (PyTypeObject* type = Class::type_object()) return type;
    PyErr_WriteUnraisable(nullptr);
    wexla::fatal(std::string("failed to create type object for `") + Class::name + "`");
}

// "'{}' object is not an instance of '{}'" (the object's type's qualified
// name), or "'None' is not an instance of '{}'" for None.
[[noreturn]] void raise_not_an_instance(PyObject* object, const char* expected);

// The object as an instance of the class (or of a subtype), else the
// conversion TypeError naming the class.
template <typename Class>
Object<Class>& instance_of(PyObject* object) {
    PyTypeObject* type = Class::type_object();
    if (type == nullptr) throw_pending_error();
    if (!PyObject_TypeCheck(object, type)) raise_not_an_instance(object, Class::name);
    return *as_object<Class>(object);
}

// Steps 2 and 3 of every call on an object: the receiver must be an instance
// of the class, and a thread-bound one must be on its owner thread.
template <typename Class>
Object<Class>& receiver(PyObject* self) {
    Object<Class>& object = instance_of<Class>(self);
    if constexpr (ThreadBound<Class>) check_owner_thread(object.owner_thread, Class::record_name);
    return object;
}

// A new object of `type` (the class or, in a constructor, a subtype) whose
// record is made in place from `args`, borrow flag free and, when
// thread-bound, owned by the calling thread. When the interpreter cannot
// allocate it, its error is raised (the arguments are left as they were).
template <typename Class, typename... Args>
PyRef emplace_object(PyTypeObject* type, Args&&... args) {
    using Record = typename Class::Record;
    static_assert(std::is_nothrow_constructible_v<Record, Args&&...>);
    PyRef object = PyRef::steal(type->tp_alloc(type, 0));
    if (!object) throw_pending_error();
    Object<Class>* raw = as_object<Class>(object.get());
    new (&raw->record) Record(std::forward<Args>(args)...);
    new (&raw->borrow_flag) BorrowFlag(0);
    if constexpr (ThreadBound<Class>) new (&raw->owner_thread) OwnerThread();
    return object;
}

// The same around a finished record; when the object cannot be allocated,
// the caller's record is destroyed by the unwinding.
template <typename Class>
PyRef new_object(PyTypeObject* type, typename Class::Record&& record) {
    return emplace_object<Class>(type, std::move(record));
}

template <typename Class>
PyRef new_object(typename Class::Record&& record) {
    return new_object<Class>(result_type<Class>(), std::move(record));
}

// The dealloc slot. A thread-bound object destroyed off its owner thread
// reports that as unraisable and leaves its record unfreed.
template <typename Class>
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    Object<Class>* object = as_object<Class>(self);
    bool destroy = true;
    if constexpr (ThreadBound<Class>) {
        destroy = check_owner_thread_on_drop(object->owner_thread, Class::record_name, type);
    }
    if (destroy) {
        using Record = typename Class::Record;
        object->record.~Record();
    }
    type->tp_free(self);
    Py_DECREF(type);  // an instance of a heap type holds a reference to it
}

}  // namespace wexla::binding
