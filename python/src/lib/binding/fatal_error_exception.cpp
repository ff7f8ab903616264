/*
 * Makes the fatal-error exception class lazily through one process-wide CreateOnce and can set it
 * as the pending error with an abort text. existing_fatal_error_exception reads the class without
 * ever making it.
 */
#include "binding/fatal_error_exception.hpp"

#include "binding/create_once.hpp"

namespace wexla::binding {

namespace {

CreateOnce fatal_error_class;

constexpr const char* kDocumentation =
    "Raised when a call into wexla_python is aborted because a precondition\n"
    "does not hold: a time that is negative, NaN or too large, time arithmetic\n"
    "beyond the largest duration, a variable missing at evaluation, or a call\n"
    "on a Monitor or Variables object from a thread other than its creator.\n"
    "\n"
    "It derives from BaseException, not Exception: like SystemExit it is not\n"
    "caught by handlers for Exception.";

}  // namespace

PyObject* fatal_error_exception() {
    return fatal_error_class.get([] {
        // A null result leaves the creation's error pending and a later call tries again.
        return PyErr_NewExceptionWithDoc("wexla_python.FatalError", kDocumentation, PyExc_BaseException, nullptr);
    });
}

PyObject* existing_fatal_error_exception() { return fatal_error_class.existing(); }

void set_fatal_error(std::string_view message) {
    PyObject* type = fatal_error_exception();
    if (type == nullptr) return;  // the creation's error stays pending
    PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
    if (text == nullptr) return;  // the text's error stays pending
    // PyErr_SetObject takes its own reference to the text, so the local one is dropped afterwards.
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

}  // namespace wexla::binding
