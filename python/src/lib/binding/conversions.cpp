/*
 * Out-of-line slow paths of the argument conversions, reached only when the inline fast checks
 * fail.
 */
#include "binding/conversions.hpp"

namespace wexla::binding {

std::string_view text_slow(PyObject* object) {
    if (PyUnicode_Check(object)) throw_pending_error();  // the encoding error of the fast path
    raise_not_an_instance(object, "str");
}

double float_slow(PyObject* object) {
    const double value = PyFloat_AsDouble(object);
    // -1.0 is also a valid float, so only a pending error marks a failed conversion.
    if (value == -1.0 && PyErr_Occurred()) throw_pending_error();
    return value;
}

PyObject* to_dict(PyObject* object) {
    if (!PyDict_Check(object)) raise_not_an_instance(object, "dict");
    return object;
}

}  // namespace wexla::binding
