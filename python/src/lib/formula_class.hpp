#pragma once

#include <Python.h>

#include "core/formula_definition.hpp"

namespace wexla::python {

// The Python class Formula: one formula tree per object, immutable, usable
// from any thread. Its record is the tree itself, so a member that takes a
// Formula argument reads it as
//
//     const auto formula = arguments.convert(0, binding::to_instance<FormulaClass>);
//     const FormulaDefinition& tree = formula.record();  // borrowed shared for the call
struct FormulaClass {
    using Record = FormulaDefinition;
    static constexpr const char* name = "Formula";
    static PyTypeObject* type_object();
};

inline PyTypeObject* formula_type_object() { return FormulaClass::type_object(); }

// The method definition from which the module makes its function
// parse_formula(formula_str).
extern PyMethodDef parse_formula_method;

}  // namespace wexla::python
