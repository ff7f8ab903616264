/*
 * Raises the conversion TypeError for an object that is not an instance of the expected class,
 * naming None as such and any other object by its type's qualified name.
 */
#include "binding/class_object.hpp"

namespace wexla::binding {

void raise_not_an_instance(PyObject* object, const char* expected) {
    if (object == Py_None) {
        PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
        throw PythonError{};
    }
    PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(object)));
    // When the qualified name cannot be read, that pending error is thrown instead of the
    // TypeError.
    if (!name) throw_pending_error();
    PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", name.get(), expected);
    throw PythonError{};
}

}  // namespace wexla::binding
