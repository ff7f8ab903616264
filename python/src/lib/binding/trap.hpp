#pragma once

#include <Python.h>

#include <exception>
#include <new>

#include "binding/fatal_error_exception.hpp"
#include "binding/python_error.hpp"
#include "core/fatal_error.hpp"
#include "core/interruption.hpp"

namespace wexla::binding {

// Sets the Python error for the C++ exception being handled; call it only
// from a handler:
// - PythonError, wexla::Interrupted (the interpreter's signal handler
//   raised): the pending Python exception stays as it is;
// - wexla::FatalError (an abort of the core or of the layer): the fatal-error
//   exception with the abort text;
// - std::bad_alloc: MemoryError;
// - any other standard exception: treated as an abort with its text.
inline void set_error_of_current_exception() noexcept {
    try {
        throw;
    } catch (const PythonError&) {
    } catch (const wexla::Interrupted&) {
    } catch (const wexla::FatalError& error) {
        set_fatal_error(error.message());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        set_fatal_error(error.what());
    }
}

// Runs one body on behalf of the interpreter, which must never see a C++
// exception. Every guard the body holds (borrows, owned references, native
// records under construction) is released while unwinding, before the trap
// returns `failed` (null or -1) with the Python error set as above.
template <typename Result, typename Body>
Result trap(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        set_error_of_current_exception();
    }
    return failed;
}

}  // namespace wexla::binding
