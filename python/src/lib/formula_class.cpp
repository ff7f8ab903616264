/*
 * Defines the Python Formula class. Static builders convert their arguments, copy operand trees
 * and wrap a new FormulaDefinition node in a fresh Formula object. str and repr render the tree as
 * text. parse_formula builds the same object from text and raises ValueError with the parser's
 * message on failure. The type object is made once per process from formula_spec; instances come
 * only from the builders and the parser, never from calling the class.
 */
#include "formula_class.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "binding/class_members.hpp"
#include "binding/conversions.hpp"
#include "binding/result_objects.hpp"
#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "parser/formula_parser.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

// Every builder converts all of its arguments first (parameter order), then
// turns interval bounds into Durations (start before end), then interns names
// and copies operand trees (left before right), and only then makes the new
// object: a failure at any step leaves nothing behind. Formula operands are
// borrowed shared for the whole call; nothing in this class ever changes a
// tree, so no member takes an exclusive borrow.

PyRef new_formula(FormulaDefinition&& formula) { return new_object<FormulaClass>(std::move(formula)); }

// The new node owns a copy: the operand object stays as it is and may be
// passed again, also twice to one call.
FormulaBox copy_of(const InstanceArgument<FormulaClass>& operand) {
    return std::make_unique<FormulaDefinition>(clone_formula(operand.record()));
}

TimeInterval interval_of(double start, double end) {
    // Two statements keep start before end, so when both bounds are bad the start's failure is the
    // one reported.
    const Duration from = seconds_to_duration(start);
    const Duration to = seconds_to_duration(end);
    return {from, to};
}

// Each table pairs the name shown in errors with the parameter names in positional order, which
// the convert indices below follow; gt and lt differ only in the leaf type.
constexpr Parameters<2> gt_parameters{"Formula.gt", {"signal", "value"}};
constexpr Parameters<2> lt_parameters{"Formula.lt", {"signal", "value"}};
// For gt("speed", 3), the text converts in place, 3 is an int and goes through float_slow to 3.0,
// and the leaf holds the interned "speed" with 3.0.
template <typename Leaf>
PyRef threshold_leaf(const Arguments<2>& arguments) {
    const std::string_view signal = arguments.convert(0, to_text);
    const double value = arguments.convert(1, to_float);
    return new_formula(Leaf{intern_name(signal), value});
}

constexpr Parameters<2> gt_var_parameters{"Formula.gt_var", {"signal", "variable"}};
constexpr Parameters<2> lt_var_parameters{"Formula.lt_var", {"signal", "variable"}};
// Both texts convert before either name is interned, signal first, so a non-str variable raises
// before anything is interned.
template <typename Leaf>
PyRef variable_leaf(const Arguments<2>& arguments) {
    const std::string_view signal = arguments.convert(0, to_text);
    const std::string_view variable = arguments.convert(1, to_text);
    const InternedName signal_name = intern_name(signal);
    const InternedName variable_name = intern_name(variable);
    return new_formula(Leaf{signal_name, variable_name});
}

// True and False take no arguments; the node is default-constructed.
template <typename Constant>
PyRef constant() {
    return new_formula(Constant{});
}

constexpr Parameters<2> and_parameters{"Formula.and_", {"left", "right"}};
constexpr Parameters<2> or_parameters{"Formula.or_", {"left", "right"}};
constexpr Parameters<2> implies_parameters{"Formula.implies", {"left", "right"}};
// The named locals fix the copy order, left then right, and the Node then takes ownership of both
// boxes by move.
template <typename Node>
PyRef binary(const Arguments<2>& arguments) {
    const auto left = arguments.convert(0, to_instance<FormulaClass>);
    const auto right = arguments.convert(1, to_instance<FormulaClass>);
    FormulaBox left_copy = copy_of(left);
    FormulaBox right_copy = copy_of(right);
    return new_formula(Node{std::move(left_copy), std::move(right_copy)});
}

constexpr Parameters<1> not_parameters{"Formula.not_", {"child"}};
PyRef negation(const Arguments<1>& arguments) {
    const auto child = arguments.convert(0, to_instance<FormulaClass>);
    return new_formula(formula::Not{copy_of(child)});
}

constexpr Parameters<3> always_parameters{"Formula.always", {"start", "end", "child"}};
constexpr Parameters<3> eventually_parameters{"Formula.eventually", {"start", "end", "child"}};
// Both bounds and the child convert before the interval is built, so a wrong child type raises its
// TypeError before any time is checked; always(0, 2.5, f) makes the interval 0 s to 2.5 s over a
// copy of f.
template <typename Node>
PyRef window(const Arguments<3>& arguments) {
    const double start = arguments.convert(0, to_float);
    const double end = arguments.convert(1, to_float);
    const auto child = arguments.convert(2, to_instance<FormulaClass>);
    const TimeInterval interval = interval_of(start, end);
    return new_formula(Node{copy_of(child), interval});
}

constexpr Parameters<4> until_parameters{"Formula.until", {"start", "end", "left", "right"}};
// Follows the same order as window but with two operands: four conversions, then the interval,
// then the left and right copies, before Until takes both boxes and the interval.
PyRef until(const Arguments<4>& arguments) {
    const double start = arguments.convert(0, to_float);
    const double end = arguments.convert(1, to_float);
    const auto left = arguments.convert(2, to_instance<FormulaClass>);
    const auto right = arguments.convert(3, to_instance<FormulaClass>);
    const TimeInterval interval = interval_of(start, end);
    FormulaBox left_copy = copy_of(left);
    FormulaBox right_copy = copy_of(right);
    return new_formula(formula::Until{std::move(left_copy), std::move(right_copy), interval});
}

// str() of a Formula is the formula_text rendering alone, without the wrapper that repr adds.
PyRef text(FormulaDefinition& formula) { return new_text(formula_text(formula)); }

// repr builds the whole Formula(...) text in one string, so only one Python str is made.
PyRef representation(FormulaDefinition& formula) {
    std::string out = "Formula(";
    formula_display(formula, out);
    out += ')';
    return new_text(out);
}

constexpr Parameters<1> parse_formula_parameters{"parse_formula", {"formula_str"}};
// The parser reports failure as an error value whose text becomes the ValueError message; on
// success the parsed tree moves into a new Formula.
PyRef parse_formula(const Arguments<1>& arguments) {
    const std::string_view text = arguments.convert(0, to_text);
    auto parsed = parse_formula_text(text);
    if (!parsed) raise(PyExc_ValueError, parse_error_text(parsed.error()));
    return new_formula(std::move(*parsed));
}

// Builders are static methods, called on the class as Formula.gt(...); each docstring opens with
// the signature line and the "--" blank-line form that the interpreter reads as the text
// signature, and the null entry ends the table.
PyMethodDef formula_methods[] = {
    static_method<gt_parameters, threshold_leaf<formula::GreaterThan>>("gt", "gt(signal, value)\n--\n\n"),
    static_method<lt_parameters, threshold_leaf<formula::LessThan>>("lt", "lt(signal, value)\n--\n\n"),
    static_method_noargs<constant<formula::True>>("true_", "true_()\n--\n\n"),
    static_method_noargs<constant<formula::False>>("false_", "false_()\n--\n\n"),
    static_method<gt_var_parameters, variable_leaf<formula::GreaterThanVar>>("gt_var",
                                                                             "gt_var(signal, variable)\n--\n\n"),
    static_method<lt_var_parameters, variable_leaf<formula::LessThanVar>>("lt_var",
                                                                          "lt_var(signal, variable)\n--\n\n"),
    static_method<and_parameters, binary<formula::And>>("and_", "and_(left, right)\n--\n\n"),
    static_method<or_parameters, binary<formula::Or>>("or_", "or_(left, right)\n--\n\n"),
    static_method<not_parameters, negation>("not_", "not_(child)\n--\n\n"),
    static_method<implies_parameters, binary<formula::Implies>>("implies", "implies(left, right)\n--\n\n"),
    static_method<always_parameters, window<formula::Always>>("always", "always(start, end, child)\n--\n\n"),
    static_method<eventually_parameters, window<formula::Eventually>>("eventually",
                                                                      "eventually(start, end, child)\n--\n\n"),
    static_method<until_parameters, until>("until", "until(start, end, left, right)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

// Dealloc, str and repr come from the shared slot templates; the zero entry ends the list.
PyType_Slot formula_slots[] = {
    {Py_tp_dealloc, dealloc_slot<FormulaClass>()},
    {Py_tp_str, text_slot<FormulaClass, text>()},
    {Py_tp_repr, text_slot<FormulaClass, representation>()},
    {Py_tp_methods, formula_methods},
    {0, nullptr},
};

// Py_TPFLAGS_DISALLOW_INSTANTIATION makes calling Formula() raise TypeError; basicsize is the
// Object wrapper with no variable part.
PyType_Spec formula_spec = {
    .name = "wexla_python.wexla_python.Formula",
    .basicsize = sizeof(Object<FormulaClass>),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = formula_slots,
};

// Holds the one type object per process, shared by every call to type_object.
CreateOnce formula_type;

}  // namespace

PyTypeObject* FormulaClass::type_object() { return type_from_spec(formula_type, formula_spec); }

// parse_formula is a plain function entry rather than a static method of Formula, with the same
// signature-line docstring form.
PyMethodDef parse_formula_method =
    function<parse_formula_parameters, parse_formula>("parse_formula", "parse_formula(formula_str)\n--\n\n");

}  // namespace wexla::python
