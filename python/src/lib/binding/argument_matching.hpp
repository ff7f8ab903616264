#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <type_traits>

#include "binding/py_ref.hpp"
#include "binding/python_error.hpp"

namespace wexla::binding {

// The parameters of one callable as Python sees them: all positional-or-
// keyword, the required ones first. `callable` names it in messages:
// "Monitor.update", "Monitor.__new__" for a constructor, "parse_formula".
template <std::size_t N>
struct Parameters {
    const char* callable;
    std::array<const char*, N> names;
    std::size_t required = N;
};

// The same, without the count in the type, for the out-of-line paths.
struct ParameterList {
    const char* callable;
    const char* const* names;
    std::size_t count;
    std::size_t required;
};

// Fill out[0..count) with the argument of each parameter (borrowed, null
// when omitted), or raise the interpreter's TypeError for a missing, surplus,
// unexpected or repeated argument. The checks run in the interpreter's
// order: keywords, then the positional count, then missing parameters. A
// keyword shows in a message as str(keyword), as the interpreter shows it
// (a lone surrogate as it is, a str subclass through its __str__).
void match_keywords_and_positionals(const ParameterList& parameters, PyObject* const* args, std::size_t nargs,
                                    PyObject* kwnames, PyObject** out);
// The same for the (tuple, dict) protocol of a constructor.
void match_tuple_and_dict(const ParameterList& parameters, PyObject* args, PyObject* kwargs, PyObject** out);

// Replaces a pending exception whose type is exactly TypeError by the
// TypeError "argument '{name}': {message}" whose cause is the original's
// cause; any other exception stays as it is.
void wrap_argument_error(const char* name);

// The matched arguments of one call, borrowed: on the fast-call paths they
// sit in the caller's frame, which keeps them alive for the whole call.
template <std::size_t N>
class Arguments {
public:
    // Fast-call convention. The common all-positional call is a copy of N
    // pointers: no allocation, no dict, no string comparison, no reference
    // counting.
    static Arguments match(const Parameters<N>& parameters, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
        Arguments matched(parameters);
        const auto count = static_cast<std::size_t>(PyVectorcall_NARGS(nargs));
        if (kwnames == nullptr && count >= parameters.required && count <= N) {
            // Unrolled over N: a copy of `count` pointers would be a call to memcpy.
            for (std::size_t i = 0; i < N; ++i) {
                if (i < count) matched.values_[i] = args[i];
            }
        } else {
            match_keywords_and_positionals(list(parameters), args, count, kwnames, matched.values_.data());
        }
        return matched;
    }

    // The argument (borrowed), or null when it was omitted.
    PyObject* operator[](std::size_t index) const { return values_[index]; }
    // Given and not None: for the optional parameters where None and
    // omission mean the same.
    bool present(std::size_t index) const { return values_[index] != nullptr && values_[index] != Py_None; }

    // Converts one argument; a TypeError of the conversion is reraised as
    // "argument '{name}': {message}".
    template <typename Convert>
    auto convert(std::size_t index, Convert&& convert) const -> std::invoke_result_t<Convert, PyObject*> {
        try {
            return convert(values_[index]);
        } catch (const PythonError&) {
            wrap_argument_error(parameters_->names[index]);
            throw;
        }
    }

protected:
    explicit Arguments(const Parameters<N>& parameters) : parameters_(&parameters) {}
    static ParameterList list(const Parameters<N>& parameters) {
        return {parameters.callable, parameters.names.data(), N, parameters.required};
    }

    const Parameters<N>* parameters_;
    std::array<PyObject*, N> values_{};
};

// The matched arguments of a constructor call (positional tuple, keyword dict
// or null), each held by a reference of its own until the call returns. The
// keyword dict may hold the only references to its values, and Python code
// that the constructor runs (a __float__ of an argument's item) can reach the
// dict and empty it: the held references keep every argument, and so every
// text viewed in one and every instance borrowed from one, alive.
template <std::size_t N>
class HeldArguments : public Arguments<N> {
public:
    static HeldArguments match(const Parameters<N>& parameters, PyObject* args, PyObject* kwargs) {
        HeldArguments matched(parameters);
        // No Python code runs between the matching and the holding.
        match_tuple_and_dict(Arguments<N>::list(parameters), args, kwargs, matched.values_.data());
        for (std::size_t i = 0; i < N; ++i) matched.held_[i] = PyRef::borrow(matched.values_[i]);
        return matched;
    }

private:
    explicit HeldArguments(const Parameters<N>& parameters) : Arguments<N>(parameters) {}

    std::array<PyRef, N> held_;
};

}  // namespace wexla::binding
