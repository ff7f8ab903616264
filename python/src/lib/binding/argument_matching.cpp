#include "binding/argument_matching.hpp"

#include <string>

#include "binding/py_ref.hpp"

namespace wexla::binding {

namespace {

std::string callable_text(const ParameterList& parameters) { return std::string(parameters.callable) + "()"; }

// Places one keyword argument, refusing a name that is no parameter and a
// parameter that already has its argument.
void place_keyword(const ParameterList& parameters, PyObject* name, PyObject* value, PyObject** out) {
    std::size_t index = 0;
    while (index < parameters.count &&
           !(PyUnicode_Check(name) && PyUnicode_EqualToUTF8(name, parameters.names[index]))) {
        ++index;
    }
    // str(name) may run Python code and fail: its error is then the call's.
    if (index == parameters.count) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", parameters.callable, name);
        throw PythonError{};
    }
    if (out[index] != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%S'", parameters.callable, name);
        throw PythonError{};
    }
    out[index] = value;
}

void check_positional_count(const ParameterList& parameters, std::size_t nargs) {
    if (nargs <= parameters.count) return;
    std::string message = callable_text(parameters) + " takes ";
    if (parameters.required == parameters.count) {
        message += std::to_string(parameters.count);
    } else {
        message += "from " + std::to_string(parameters.required) + " to " + std::to_string(parameters.count);
    }
    message += " positional arguments but " + std::to_string(nargs) + (nargs == 1 ? " was" : " were") + " given";
    raise(PyExc_TypeError, message);
}

// The interpreter's list of missing names: 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
void check_required(const ParameterList& parameters, PyObject* const* out) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < parameters.required; ++i) missing += out[i] == nullptr;
    if (missing == 0) return;
    std::string names;
    std::size_t written = 0;
    for (std::size_t i = 0; i < parameters.required; ++i) {
        if (out[i] != nullptr) continue;
        if (written > 0) {
            if (missing > 2) names += ',';
            names += written + 1 == missing ? " and " : " ";
        }
        names += '\'';
        names += parameters.names[i];
        names += '\'';
        ++written;
    }
    raise(PyExc_TypeError, callable_text(parameters) + " missing " + std::to_string(missing) +
                               " required positional " + (missing == 1 ? "argument" : "arguments") + ": " + names);
}

}  // namespace

void match_keywords_and_positionals(const ParameterList& parameters, PyObject* const* args, std::size_t nargs,
                                    PyObject* kwnames, PyObject** out) {
    for (std::size_t i = 0; i < nargs && i < parameters.count; ++i) out[i] = args[i];
    if (kwnames != nullptr) {
        const Py_ssize_t keywords = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < keywords; ++k) {
            place_keyword(parameters, PyTuple_GET_ITEM(kwnames, k), args[nargs + static_cast<std::size_t>(k)], out);
        }
    }
    check_positional_count(parameters, nargs);
    check_required(parameters, out);
}

void match_tuple_and_dict(const ParameterList& parameters, PyObject* args, PyObject* kwargs, PyObject** out) {
    const auto nargs = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    for (std::size_t i = 0; i < nargs && i < parameters.count; ++i) {
        out[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
    }
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* name = nullptr;
        PyObject* value = nullptr;
        // No Python code runs while the dict is read, except the str() of a
        // refused keyword's message, after which the walk ends.
        while (PyDict_Next(kwargs, &position, &name, &value)) place_keyword(parameters, name, value, out);
    }
    check_positional_count(parameters, nargs);
    check_required(parameters, out);
}

void wrap_argument_error(const char* name) {
    if (PyErr_Occurred() != PyExc_TypeError) return;  // exactly TypeError, not a subclass
    PyRef original = PyRef::steal(PyErr_GetRaisedException());
    PyRef message = PyRef::steal(PyObject_Str(original.get()));
    if (!message) return;  // the failure to read the text is the error now
    PyRef wrapped = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", name, message.get()));
    if (!wrapped) return;
    PyRef error = PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, wrapped.get()));
    if (!error) return;
    if (PyObject* cause = PyException_GetCause(original.get())) {
        PyException_SetCause(error.get(), cause);  // takes over the new reference
    }
    PyErr_SetRaisedException(error.release());
}

}  // namespace wexla::binding
