#pragma once

#include <Python.h>

#include <string_view>

#include "binding/borrow.hpp"
#include "binding/class_object.hpp"
#include "binding/python_error.hpp"

namespace wexla::binding {

// Conversions of one argument. Each raises on failure (through PythonError);
// Arguments::convert adds the parameter's name to a TypeError.

// A str (or subclass) as UTF-8, viewed in place: valid while the object
// lives, which for an argument is the whole call. Another object is the
// conversion TypeError naming 'str'; a str with lone surrogates raises the
// interpreter's encoding error.
std::string_view text_slow(PyObject* object);
inline std::string_view to_text(PyObject* object) {
    if (PyUnicode_Check(object)) {
        Py_ssize_t size = 0;
        if (const char* data = PyUnicode_AsUTF8AndSize(object, &size)) return {data, static_cast<std::size_t>(size)};
    }
    return text_slow(object);
}

// An exact float is read directly; anything else goes through the
// interpreter's float conversion (int, bool, __float__, __index__) and its
// errors.
double float_slow(PyObject* object);
inline double to_float(PyObject* object) {
    if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
    return float_slow(object);
}

// A dict (or subclass), returned as it is (borrowed); else the conversion
// TypeError naming 'dict'.
PyObject* to_dict(PyObject* object);

// An instance of a class of the module, borrowed shared for as long as the
// value lives (the rest of the call). A thread-bound instance must belong to
// the calling thread.
template <typename Class>
class InstanceArgument {
public:
    explicit InstanceArgument(PyObject* argument)
        : object_(&checked(argument)), borrow_(object_->borrow_flag) {}

    typename Class::Record& record() const { return object_->record; }
    PyObject* object() const { return &object_->header; }

private:
    static Object<Class>& checked(PyObject* argument) {
        Object<Class>& object = instance_of<Class>(argument);
        if constexpr (ThreadBound<Class>) check_owner_thread(object.owner_thread, Class::record_name);
        return object;
    }

    Object<Class>* object_;
    SharedBorrow borrow_;
};

template <typename Class>
InstanceArgument<Class> to_instance(PyObject* object) {
    return InstanceArgument<Class>(object);
}

}  // namespace wexla::binding
