#pragma once

#include <Python.h>

#include "binding/argument_matching.hpp"
#include "binding/borrow.hpp"
#include "binding/class_object.hpp"
#include "binding/py_ref.hpp"
#include "binding/trap.hpp"

namespace wexla::binding {

// The entries of the classes' slot, method and property tables. Each runs
// the call protocol around a body, all under one trap:
//   1. match the arguments to the parameters;
//   2. check the receiver's type; 3. check its owner thread (thread-bound
//   classes); 4. take its borrow;
//   5.-6. the body, which converts its arguments in parameter order;
//   7. the guards release the borrows on every way out; 8. return.
// Bodies return an owned result (PyRef) and signal failure by throwing.
//
//   method<Class, Borrow::shared, parameters, body>   body(Record&, const Arguments<N>&)
//   method_noargs<Class, Borrow::shared, body>        body(Record&)
//   static_method<parameters, body>, function<...>    body(const Arguments<N>&)
//   static_method_noargs<body>                        body()
//   constructor<Class, parameters, body>              body(PyTypeObject*, const Arguments<N>&), the
//                                                     arguments held (HeldArguments)
//   text_slot<Class, body>, property<Class, body>       body(Record&)

template <std::size_t N>
Arguments<N> match_arguments(const Parameters<N>& parameters, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    return Arguments<N>::match(parameters, args, nargs, kwnames);
}
template <std::size_t N>
HeldArguments<N> match_arguments(const Parameters<N>& parameters, PyObject* args, PyObject* kwargs) {
    return HeldArguments<N>::match(parameters, args, kwargs);
}

namespace detail {

template <typename Function>
PyCFunction as_cfunction(Function* function) {
    // The interpreter calls through the type that the method flags name; the
    // detour through void(*)() is the sanctioned way to store any of them.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

template <typename Class, Borrow kind, const auto& parameters, auto body>
PyObject* fastcall_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return trap<PyObject*>(nullptr, [&] {
        const auto arguments = match_arguments(parameters, args, nargs, kwnames);
        Object<Class>& object = receiver<Class>(self);
        BorrowGuard<kind> borrow(object.borrow_flag);
        return body(object.record, arguments).release();
    });
}

template <typename Class, Borrow kind, auto body>
PyObject* noargs_method(PyObject* self, PyObject*) noexcept {
    return trap<PyObject*>(nullptr, [&] {
        Object<Class>& object = receiver<Class>(self);
        BorrowGuard<kind> borrow(object.borrow_flag);
        return body(object.record).release();
    });
}

template <const auto& parameters, auto body>
PyObject* fastcall_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return trap<PyObject*>(nullptr, [&] { return body(match_arguments(parameters, args, nargs, kwnames)).release(); });
}

template <auto body>
PyObject* noargs_function(PyObject*, PyObject*) noexcept {
    return trap<PyObject*>(nullptr, [&] { return body().release(); });
}

template <typename Class, const auto& parameters, auto body>
PyObject* new_slot(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    return trap<PyObject*>(nullptr, [&] { return body(type, match_arguments(parameters, args, kwargs)).release(); });
}

template <typename Class, auto body>
PyObject* unary_slot(PyObject* self) noexcept {
    return trap<PyObject*>(nullptr, [&] {
        Object<Class>& object = receiver<Class>(self);
        SharedBorrow borrow(object.borrow_flag);
        return body(object.record).release();
    });
}

template <typename Class, auto body>
PyObject* getter_slot(PyObject* self, void*) noexcept {
    return unary_slot<Class, body>(self);
}

}  // namespace detail

// `doc` begins with the text signature: "name($self, a, b)\n--\n\n".
template <typename Class, Borrow kind, const auto& parameters, auto body>
constexpr PyMethodDef method(const char* name, const char* doc) {
    return {name, detail::as_cfunction(&detail::fastcall_method<Class, kind, parameters, body>),
            METH_FASTCALL | METH_KEYWORDS, doc};
}

// A method without parameters: the interpreter itself refuses any argument.
template <typename Class, Borrow kind, auto body>
constexpr PyMethodDef method_noargs(const char* name, const char* doc) {
    return {name, detail::as_cfunction(&detail::noargs_method<Class, kind, body>), METH_NOARGS, doc};
}

template <const auto& parameters, auto body>
constexpr PyMethodDef static_method(const char* name, const char* doc) {
    return {name, detail::as_cfunction(&detail::fastcall_function<parameters, body>),
            METH_FASTCALL | METH_KEYWORDS | METH_STATIC, doc};
}

// A static method without parameters: the interpreter itself refuses any
// argument.
template <auto body>
constexpr PyMethodDef static_method_noargs(const char* name, const char* doc) {
    return {name, detail::as_cfunction(&detail::noargs_function<body>), METH_NOARGS | METH_STATIC, doc};
}

// A module function (bound to the module, which it ignores).
template <const auto& parameters, auto body>
constexpr PyMethodDef function(const char* name, const char* doc) {
    return {name, detail::as_cfunction(&detail::fastcall_function<parameters, body>), METH_FASTCALL | METH_KEYWORDS,
            doc};
}

// Py_tp_new. The body converts and borrows its own class-typed arguments.
template <typename Class, const auto& parameters, auto body>
constexpr void* constructor() {
    return reinterpret_cast<void*>(&detail::new_slot<Class, parameters, body>);
}

// Py_tp_str and Py_tp_repr: a shared borrow around the body.
template <typename Class, auto body>
constexpr void* text_slot() {
    return reinterpret_cast<void*>(&detail::unary_slot<Class, body>);
}

// A read-only property under a shared borrow.
template <typename Class, auto body>
constexpr PyGetSetDef property(const char* name, const char* doc) {
    return {name, &detail::getter_slot<Class, body>, nullptr, doc, nullptr};
}

template <typename Class>
constexpr void* dealloc_slot() {
    return reinterpret_cast<void*>(&dealloc<Class>);
}

}  // namespace wexla::binding
