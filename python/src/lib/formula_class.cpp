#include "formula_class.hpp"

#include <string_view>

#include "binding/class_members.hpp"
#include "binding/conversions.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

// The Formula builders, text slots and the parser's entry arrive with the
// formula parser. Until then the class stands without members and
// parse_formula refuses.
constexpr Parameters<1> parse_formula_parameters{"parse_formula", {"formula_str"}};

PyRef parse_formula(const Arguments<1>& arguments) {
    [[maybe_unused]] const std::string_view text = arguments.convert(0, to_text);
    raise(PyExc_NotImplementedError, "parse_formula is not available yet");
}

PyType_Slot formula_slots[] = {
    {Py_tp_dealloc, dealloc_slot<FormulaClass>()},
    {0, nullptr},
};

PyType_Spec formula_spec = {
    .name = "wexla_python.wexla_python.Formula",
    .basicsize = sizeof(Object<FormulaClass>),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = formula_slots,
};

CreateOnce formula_type;

}  // namespace

PyTypeObject* FormulaClass::type_object() { return type_from_spec(formula_type, formula_spec); }

PyMethodDef parse_formula_method =
    function<parse_formula_parameters, parse_formula>("parse_formula", "parse_formula(formula_str)\n--\n\n");

}  // namespace wexla::python
