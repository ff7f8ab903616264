import math
import threading
from decimal import Decimal

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import wexla_python
from conftest import run_in_thread, without_sanitizer_notice

F = wexla_python.Formula
parse = wexla_python.parse_formula
NAN = float("nan")
INF = float("inf")


class Number:
    def __init__(self, value):
        self._value = value

    def __float__(self):
        return float(self._value)


class Index:
    def __init__(self, value):
        self._value = value

    def __index__(self):
        return self._value


X = F.gt("x", 1)
Y = F.lt("y", 2)

BUILT = [
    (lambda: F.gt("x", 0.5), "x > 0.5"),
    (lambda: F.gt("x", 1), "x > 1"),
    (lambda: F.gt("x", True), "x > 1"),
    (lambda: F.gt("x", Number(2.5)), "x > 2.5"),
    (lambda: F.gt("x", Index(7)), "x > 7"),
    (lambda: F.gt("x", NAN), "x > NaN"),
    (lambda: F.gt("x", INF), "x > inf"),
    (lambda: F.lt("x", -INF), "x < -inf"),
    (lambda: F.gt("x", -0.0), "x > -0"),
    (lambda: F.lt("x", 1e-7), "x < 0.0000001"),
    (lambda: F.lt("x", 1e20), "x < 100000000000000000000"),
    (lambda: F.lt("x", 1 / 3), "x < 0.3333333333333333"),
    (lambda: F.gt_var("x", "lim"), "x > $lim"),
    (lambda: F.lt_var("x", "lim"), "x < $lim"),
    (lambda: F.gt("", 1), " > 1"),
    (lambda: F.lt_var("a b", "c-d"), "a b < $c-d"),
    (lambda: F.gt("é", 1), "é > 1"),
    (F.true_, "True"),
    (F.false_, "False"),
    (lambda: F.and_(X, Y), "(x > 1) ∧ (y < 2)"),
    (lambda: F.or_(X, Y), "(x > 1) v (y < 2)"),
    (lambda: F.implies(X, Y), "(x > 1) → (y < 2)"),
    (lambda: F.not_(X), "¬(x > 1)"),
    (lambda: F.not_(F.not_(X)), "¬(¬(x > 1))"),
    (lambda: F.and_(X, X), "(x > 1) ∧ (x > 1)"),
    (lambda: F.always(0, 5, X), "G[0, 5](x > 1)"),
    (lambda: F.always(5, 1, F.gt("x", 0)), "G[5, 1](x > 0)"),
    (lambda: F.eventually(0.25, 1.5, X), "F[0.25, 1.5](x > 1)"),
    (lambda: F.eventually(-0.0, 4e-10, X), "F[0, 0](x > 1)"),
    (lambda: F.eventually(1e-9, 6e-10, X), "F[0.000000001, 0.000000001](x > 1)"),
    (lambda: F.always(Index(3), Number(4), X), "G[3, 4](x > 1)"),
    (lambda: F.until(0.1, 2, F.gt("a", 1), F.lt("b", 2)), "(a > 1) U[0.1, 2] (b < 2)"),
    (lambda: F.until(start=1, end=2, right=Y, left=X), "(x > 1) U[1, 2] (y < 2)"),
    (lambda: F.and_(F.always(0, 1, X), F.implies(F.true_(), F.false_())),
     "(G[0, 1](x > 1)) ∧ ((True) → (False))"),
    (lambda: X.not_(Y), "¬(y < 2)"),  # static: callable on an instance too
]


@pytest.mark.parametrize("build, text", BUILT)
def test_builders_print_the_formula_text(build, text):
    formula = build()
    assert type(formula) is F
    assert str(formula) == text
    assert repr(formula) == f"Formula({text})"


def test_operands_are_copied_and_stay_usable():
    left, right = F.gt("x", 1), F.lt("y", 2)
    both = F.and_(left, right)
    again = F.or_(both, both)
    del left, right, both
    assert str(again) == "((x > 1) ∧ (y < 2)) v ((x > 1) ∧ (y < 2))"


@pytest.mark.parametrize("name, signature", [
    ("gt", "(signal, value)"),
    ("lt", "(signal, value)"),
    ("true_", "()"),
    ("false_", "()"),
    ("gt_var", "(signal, variable)"),
    ("lt_var", "(signal, variable)"),
    ("and_", "(left, right)"),
    ("or_", "(left, right)"),
    ("not_", "(child)"),
    ("implies", "(left, right)"),
    ("always", "(start, end, child)"),
    ("eventually", "(start, end, child)"),
    ("until", "(start, end, left, right)"),
])
def test_builder_signatures(name, signature):
    builder = getattr(F, name)
    assert builder.__text_signature__ == signature
    assert builder.__doc__ is None
    assert isinstance(F.__dict__[name], staticmethod)


def test_methods_are_the_builders_and_the_text_slots():
    members = [name for name in vars(F) if not name.startswith("__")]
    assert members == ["gt", "lt", "true_", "false_", "gt_var", "lt_var", "and_", "or_", "not_", "implies",
                       "always", "eventually", "until"]
    assert F.__str__ is not object.__str__ and F.__repr__ is not object.__repr__
    assert F.__eq__ is object.__eq__ and F.__hash__ is object.__hash__
    assert F.true_() != F.true_()


def conversion_message(function, argument):
    with pytest.raises(TypeError) as caught:
        function(argument)
    return str(caught.value)


# The interpreter's own float conversion message, as math.sqrt words it.
def float_message(argument):
    return conversion_message(math.sqrt, argument)


@pytest.mark.parametrize("call, message", [
    (lambda: F.gt(1, 2), "argument 'signal': 'int' object is not an instance of 'str'"),
    (lambda: F.lt(None, 2), "argument 'signal': 'None' is not an instance of 'str'"),
    (lambda: F.gt("x", "1"), "argument 'value': " + float_message("1")),
    (lambda: F.lt("x", None), "argument 'value': " + float_message(None)),
    (lambda: F.gt_var("x", 1.5), "argument 'variable': 'float' object is not an instance of 'str'"),
    (lambda: F.lt_var(b"x", "v"), "argument 'signal': 'bytes' object is not an instance of 'str'"),
    (lambda: F.and_(1, X), "argument 'left': 'int' object is not an instance of 'Formula'"),
    (lambda: F.or_(X, None), "argument 'right': 'None' is not an instance of 'Formula'"),
    (lambda: F.implies(X, "y > 2"), "argument 'right': 'str' object is not an instance of 'Formula'"),
    (lambda: F.not_(F), "argument 'child': 'type' object is not an instance of 'Formula'"),
    (lambda: F.always("0", 1, X), "argument 'start': " + float_message("0")),
    (lambda: F.always(-1, "2", X), "argument 'end': " + float_message("2")),
    (lambda: F.always(-1, 2, 5), "argument 'child': 'int' object is not an instance of 'Formula'"),
    (lambda: F.eventually(0, 1, Number(1)), "argument 'child': 'Number' object is not an instance of 'Formula'"),
    (lambda: F.until(NAN, 1, X, 3), "argument 'right': 'int' object is not an instance of 'Formula'"),
    (lambda: F.until(0, 1, [], X), "argument 'left': 'list' object is not an instance of 'Formula'"),
    (lambda: parse(3), "argument 'formula_str': 'int' object is not an instance of 'str'"),
    (lambda: parse(formula_str=None), "argument 'formula_str': 'None' is not an instance of 'str'"),
    # matching comes before any conversion
    (lambda: F.gt(1), "Formula.gt() missing 1 required positional argument: 'value'"),
    (lambda: F.until(0, 1, X), "Formula.until() missing 1 required positional argument: 'right'"),
    (lambda: F.always(), "Formula.always() missing 3 required positional arguments: 'start', 'end', and 'child'"),
    (lambda: F.gt("x", 1, 2), "Formula.gt() takes 2 positional arguments but 3 were given"),
    (lambda: F.not_(X, child=X), "Formula.not_() got multiple values for argument 'child'"),
    (lambda: F.and_(X, right=X, x=1), "Formula.and_() got an unexpected keyword argument 'x'"),
    (lambda: F.true_(1), "Formula.true_() takes no arguments (1 given)"),
    (lambda: F.false_(x=1), "Formula.false_() takes no keyword arguments"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert type(caught.value) is TypeError
    assert str(caught.value) == message


def test_float_conversion_errors_other_than_type_errors_pass_unchanged():
    class Broken:
        def __float__(self):
            raise ZeroDivisionError("no value")

    with pytest.raises(ZeroDivisionError, match="^no value$"):
        F.eventually(0, Broken(), X)


def test_the_class_cannot_be_called():
    with pytest.raises(TypeError, match="cannot create 'wexla_python.wexla_python.Formula' instances"):
        F()


NEGATIVE = "cannot convert float seconds to Duration: value is negative"
TOO_BIG = "cannot convert float seconds to Duration: value is either too big or NaN"


@pytest.mark.parametrize("call, message", [
    (lambda: F.always(-1, 2, X), NEGATIVE),
    (lambda: F.always(0, -1e-12, X), NEGATIVE),
    (lambda: F.eventually(-INF, 1, X), NEGATIVE),
    (lambda: F.eventually(0, NAN, X), TOO_BIG),
    (lambda: F.until(INF, 1, X, Y), TOO_BIG),
    (lambda: F.until(0, 2.0 ** 64, X, Y), TOO_BIG),
    # start is turned into a Duration before end
    (lambda: F.always(-1, NAN, X), NEGATIVE),
    (lambda: F.always(NAN, -1, X), TOO_BIG),
    # a bound the parser accepts but no Duration holds
    (lambda: parse("F[0, " + "9" * 400 + "](x > 1)"), TOO_BIG),
    (lambda: parse("F[0, 18446744073709551616](x > 1)"), TOO_BIG),
])
def test_bounds_that_are_no_duration_abort(fatal_error, call, message):
    with pytest.raises(BaseException) as caught:
        call()
    assert type(caught.value) is fatal_error
    assert str(caught.value) == message


def test_a_failed_call_leaves_its_operands_usable(fatal_error):
    child = F.gt("x", 1)
    with pytest.raises(fatal_error):
        F.always(-1, 1, child)
    with pytest.raises(TypeError):
        F.until(0, 1, child, 2)
    assert str(F.always(0, 18446744073709549568.0, child)) == "G[0, 18446744073709550000](x > 1)"


REFUSED = [
    # (text, position, message)
    ("", 0, 'Unexpected token: "end of input"'),
    ("x", 0, 'Unexpected token: "x"'),
    ("x > $", 5, "Expected identifier"),
    ("(x > 1", 6, "Expected ')', found None"),
    ("F(x > 1)", 1, "Expected '[', found Some('(')"),
    ("G[a, 5](x > 1)", 2, "Expected number"),
    ("G[5, 1](x > 1)", 7, "Invalid interval: start (5) > end (1)"),
    ("G[0.5, 0.25](x > 1)", 12, "Invalid interval: start (0.5) > end (0.25)"),
    ("G[-1, 2](x > 1)", 8, "Time interval bounds must be non-negative"),
    ("x > 1 y", 6, "Unexpected trailing characters: 'y'"),
    ("true > 1", 5, "Unexpected trailing characters: '> 1'"),
    ("x > 1 &&", 8, 'Unexpected token: "end of input"'),
    ("x != 1", 0, 'Unexpected token: "x"'),
    # positions count UTF-8 bytes
    ("é > 1 z", 7, "Unexpected trailing characters: 'z'"),
    ("\u3000x > 1 y", 9, "Unexpected trailing characters: 'y'"),
    ("x\u00a0>\u00a01\u00a0é", 9, "Unexpected trailing characters: 'é'"),
    # the found character and the token are quoted with escapes
    ("F[0, 1]'", 7, "Expected '(', found Some('\\'')"),
    ("F[0, 1]\\", 7, "Expected '(', found Some('\\\\')"),
    ("F[0, 1]\u0301(x > 1)", 7, "Expected '(', found Some('\\u{301}')"),
    ("F[0, 1]\x07", 7, "Expected '(', found Some('\\u{7}')"),
    ("F[0, 1]\U0001F600", 7, "Expected '(', found Some('\U0001F600')"),
    ('"', 0, 'Unexpected token: "\\""'),
    ("'", 0, "Unexpected token: \"'\""),
    ("\x00", 0, 'Unexpected token: "\\0"'),
    ("\u200b", 0, 'Unexpected token: "\\u{200b}"'),
    ("\ue000 > 1", 0, 'Unexpected token: "\\u{e000}"'),
    ("\U0001F600 > 1", 0, 'Unexpected token: "\U0001F600"'),
    # nesting beyond the parser's depth is refused, never a crash
    ("(" * 100_000 + "x > 1" + ")" * 100_000, 1000, "Formula nesting exceeds the maximum depth of 1000"),
    ("!" * 100_000 + "x > 1", 1000, "Formula nesting exceeds the maximum depth of 1000"),
]


@pytest.mark.parametrize("text, position, message", REFUSED, ids=lambda value: repr(value)[:30])
def test_parse_errors(text, position, message):
    with pytest.raises(ValueError) as caught:
        parse(text)
    assert type(caught.value) is ValueError
    assert str(caught.value) == f"Parse error at position {position}: {message}"


ACCEPTED = [
    ("x>0.5&&y<2||!z>1", "((x > 0.5) ∧ (y < 2)) v (¬(z > 1))"),
    ("x > 1 and y > 2 or z > 3 implies w > 4", "(((x > 1) ∧ (y > 2)) v (z > 3)) → (w > 4)"),
    ("a > 1 -> b > 1 -> c > 1", "(a > 1) → ((b > 1) → (c > 1))"),
    ("eventually[0, 10](x > 1)", "F[0, 10](x > 1)"),
    ("F [0, 1] (x > 1)", "F[0, 1](x > 1)"),
    ("not x > 1", "¬(x > 1)"),
    ("not (x > 1)", "¬(x > 1)"),
    ("notx > 1", "notx > 1"),
    ("x >= 1", "¬(x < 1)"),
    ("x <= 1", "¬(x > 1)"),
    ("x == 1", "(¬(x < 1)) ∧ (¬(x > 1))"),
    ("x == $v", "(¬(x < $v)) ∧ (¬(x > $v))"),
    ("x > lim", "x > $lim"),
    ("x > $ lim", "x > $lim"),
    ("x > true", "x > $true"),
    ("and > 1", "and > 1"),
    ("x > .5", "x > 0.5"),
    ("x > 5.", "x > 5"),
    ("x > -0", "x > -0"),
    ("x > 007", "x > 7"),
    ("x > " + "9" * 400, "x > inf"),
    ("G[-0, 1](x > 1)", "G[0, 1](x > 1)"),
    ("G[0, 5](x >= 0.5 && y < $lim)", "G[0, 5]((¬(x < 0.5)) ∧ (y < $lim))"),
    ("G[0,1](x>1)U[0,2](y>2)", "(G[0, 1](x > 1)) U[0, 2] (y > 2)"),
    ("a > 1 U[0, 1] b > 1 U[0, 2] c > 1", "((a > 1) U[0, 1] (b > 1)) U[0, 2] (c > 1)"),
    ("globally[0.1, 2.5](true) until[0, 1] false", "(G[0.1, 2.5](True)) U[0, 1] (False)"),
    ("  x > 1  ", "x > 1"),
    ("\u3000é\u00a0>\u20281\n", "é > 1"),
    ("Ωmega_2 < $λ", "Ωmega_2 < $λ"),
]


@pytest.mark.parametrize("text, printed", ACCEPTED)
def test_parsed_formulas_print(text, printed):
    formula = parse(text)
    assert type(formula) is F
    assert str(formula) == printed
    assert repr(formula) == f"Formula({printed})"


def test_parse_formula_takes_its_argument_by_keyword():
    assert str(parse(formula_str="x > 1")) == "x > 1"


def test_formulas_cross_threads():
    kind, made = run_in_thread(lambda: F.and_(parse("x > 1"), F.gt_var("y", "v")))
    assert kind == "value"
    assert str(F.not_(made)) == "¬((x > 1) ∧ (y > $v))"
    assert run_in_thread(lambda: repr(made)) == ("value", "Formula((x > 1) ∧ (y > $v))")


# Deep trees. The parser reads operator chains in loops, so long chains give
# trees of any depth cheaply; every operation on them must work without
# recursion. They run on a thread with a small stack, where recursing once per
# level would overflow long before the depths used here.
DEPTH = 100_000


def on_small_stack(function, capfd):
    """Runs function on a thread with a small stack; nothing may be written to
    standard error meanwhile (a sanitized build's notice aside)."""
    capfd.readouterr()
    previous = threading.stack_size(256 * 1024)
    try:
        kind, value = run_in_thread(function)
    finally:
        threading.stack_size(previous)
    assert without_sanitizer_notice(capfd.readouterr().err) == ""
    if kind == "raised":
        raise value
    return value


def test_deep_trees_print_copy_and_drop(capfd):
    def body():
        right_deep = parse("x > 1 -> " * DEPTH + "x > 1")
        left_deep = parse(" && ".join(["x > 1"] * (DEPTH + 1)))
        texts = []
        for deep in (right_deep, left_deep):
            copied = F.always(0, 1, F.not_(deep))
            texts.append((str(copied), repr(copied)))
            del copied
        del deep, right_deep, left_deep
        return texts

    right = "(x > 1) → (" * DEPTH + "x > 1" + ")" * DEPTH
    left = "(" * DEPTH + "x > 1" + ") ∧ (x > 1)" * DEPTH
    assert on_small_stack(body, capfd) == [(f"G[0, 1](¬({text}))", f"Formula(G[0, 1](¬({text})))") for text in (right, left)]


def test_long_builder_chains(capfd):
    # Every call copies its operand, so a chain of n calls costs n^2 / 2 node
    # copies; the depth here is the largest that stays quick.
    def body():
        formula = F.true_()
        for _ in range(3000):
            formula = F.not_(formula)
        return str(formula)

    assert on_small_stack(body, capfd) == "¬(" * 3000 + "True" + ")" * 3000


# A property across three routes: formulas made by the builders, the same
# formulas written in the parser's syntax and parsed, and the expected text
# computed here from the notation's rules.
SIGNALS = ["x", "y", "speed_2", "é", "Ωmega", "and", "until"]
VARIABLES = ["lim", "true", "v_1", "λ"]


def decimal_text(value):
    """Shortest round-trip digits in positional notation, no point when integral."""
    text = format(Decimal(repr(value)), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


bounds = st.lists(st.integers(0, 10 ** 7), min_size=2, max_size=2).map(sorted)  # milliseconds
thresholds = st.floats(allow_nan=False, allow_infinity=False)
spelling = st.booleans()

leaves = st.one_of(
    st.tuples(st.sampled_from(["gt", "lt"]), st.sampled_from(SIGNALS), thresholds),
    st.tuples(st.sampled_from(["gt_var", "lt_var"]), st.sampled_from(SIGNALS), st.sampled_from(VARIABLES)),
    st.sampled_from([("true_",), ("false_",)]),
)


def extend(children):
    return st.one_of(
        st.tuples(st.sampled_from(["and_", "or_", "implies"]), spelling, children, children),
        st.tuples(st.just("not_"), spelling, children),
        st.tuples(st.sampled_from(["always", "eventually"]), spelling, bounds, children),
        st.tuples(st.just("until"), spelling, bounds, children, children),
    )


trees = st.recursive(leaves, extend, max_leaves=12)


def bound_text(milliseconds):
    return f"{milliseconds // 1000}.{milliseconds % 1000:03d}"


def printed_bound(milliseconds):
    seconds, nanos = divmod(milliseconds * 1_000_000, 1_000_000_000)
    return decimal_text(float(seconds) + nanos / 1e9)


COMPARISONS = ("gt", "lt", "gt_var", "lt_var")


def comparison_text(kind, signal, operand):
    """A comparison leaf, written and printed alike."""
    sign = ">" if kind.startswith("gt") else "<"
    if kind.endswith("_var"):
        return f"{signal} {sign} ${operand}"
    return f"{signal} {sign} {decimal_text(operand)}"


def build(tree):
    kind, *rest = tree
    if kind in COMPARISONS:
        return getattr(F, kind)(*rest)
    if kind in ("true_", "false_"):
        return getattr(F, kind)()
    _, *rest = rest  # the spelling is the parser's business
    if kind in ("always", "eventually", "until"):
        (start, end), *operands = rest
        return getattr(F, kind)(float(bound_text(start)), float(bound_text(end)), *map(build, operands))
    return getattr(F, kind)(*map(build, rest))


SYMBOLS = {"and_": ("&&", "and"), "or_": ("||", "or"), "implies": ("->", "implies"), "not_": ("!", "not "),
           "always": ("G", "globally"), "eventually": ("F", "eventually"), "until": ("U", "until")}


def written(tree):
    kind, *rest = tree
    if kind in COMPARISONS:
        return comparison_text(kind, *rest)
    if kind in ("true_", "false_"):
        return kind[:-1]
    word, *rest = rest
    symbol = SYMBOLS[kind][word]
    if kind == "not_":
        return f"{symbol}({written(rest[0])})"
    if kind in ("always", "eventually"):
        (start, end), child = rest
        return f"{symbol}[{bound_text(start)}, {bound_text(end)}]({written(child)})"
    if kind == "until":
        (start, end), left, right = rest
        return f"({written(left)}) {symbol}[{bound_text(start)}, {bound_text(end)}] ({written(right)})"
    left, right = rest
    return f"({written(left)}) {symbol} ({written(right)})"


def printed(tree):
    kind, *rest = tree
    if kind in COMPARISONS:
        return comparison_text(kind, *rest)
    if kind in ("true_", "false_"):
        return kind[:-1].capitalize()
    _, *rest = rest
    if kind == "not_":
        return f"¬({printed(rest[0])})"
    if kind in ("always", "eventually"):
        (start, end), child = rest
        return f"{'G' if kind == 'always' else 'F'}[{printed_bound(start)}, {printed_bound(end)}]({printed(child)})"
    if kind == "until":
        (start, end), left, right = rest
        return f"({printed(left)}) U[{printed_bound(start)}, {printed_bound(end)}] ({printed(right)})"
    left, right = rest
    sign = {"and_": "∧", "or_": "v", "implies": "→"}[kind]
    return f"({printed(left)}) {sign} ({printed(right)})"


@settings(max_examples=300, deadline=None)
@given(trees)
def test_builders_parser_and_notation_agree(tree):
    expected = printed(tree)
    assert str(build(tree)) == expected
    assert str(parse(written(tree))) == expected
