/*
 * Out-of-line abort for a result object the interpreter failed to make.
 */
#include "binding/result_objects.hpp"

#include "core/fatal_error.hpp"

namespace wexla::binding {

void abort_null_object() {
    PyErr_WriteUnraisable(nullptr);
    wexla::fatal("PyObject pointer is null");
}

}  // namespace wexla::binding
