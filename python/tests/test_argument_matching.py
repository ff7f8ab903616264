"""Argument matching follows the interpreter's own TypeError forms. Where the
interpreter words a case the same way, a pure-Python function with the same
parameters serves as the reference."""

import pytest

import wexla_python

SET = "Variables.set"
NEW = "Monitor.__new__"


def variables_set(name, value):
    pass


def monitor_new(formula, semantics="DelayedQuantitative", algorithm="Incremental", synchronization=None,
                signal_interpolation=None, variables=None, init_signals=None):
    pass


def parse_formula(formula_str):
    pass


def variables_new():
    pass


def from_bytes(bytes, byteorder="big", *, signed=False):
    pass


class Shown(str):
    """A keyword whose str() is not its text: the interpreter's messages show str(keyword)."""

    def __str__(self):
        return "shown"


def call(callable_, args, kwargs):
    with pytest.raises(TypeError) as caught:
        callable_(*args, **kwargs)
    return str(caught.value)


CROSS_CHECKED = [
    # (our callable, its name in messages, the reference, args, kwargs)
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, (), {}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a",), {}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, (), {"value": 1}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a", 1, 2), {}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a", 1), {"name": "b"}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a",), {"value": 1, "q": 2}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a", 1, 2), {"q": 3}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a", 1, 2), {"name": 3}),
    (wexla_python.Monitor, NEW, monitor_new, (), {}),
    (wexla_python.Monitor, NEW, monitor_new, (), {"semantics": "Rosi"}),
    (wexla_python.Monitor, NEW, monitor_new, (1, 2, 3, 4, 5, 6, 7, 8), {}),
    (wexla_python.Monitor, NEW, monitor_new, (1,), {"formula": 2}),
    (wexla_python.Monitor, NEW, monitor_new, (1,), {"x": 2}),
    (wexla_python.Monitor, NEW, monitor_new, (1,), {"\ud800": 2}),
    (wexla_python.Monitor, NEW, monitor_new, (1,), {Shown("x"): 2}),
    (wexla_python.Monitor, NEW, monitor_new, (1,), {Shown("formula"): 2}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a", 1), {"\ud800": 2}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a",), {"a\udcffb": 2}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a",), {Shown("q"): 2}),
    (lambda *a, **k: wexla_python.Variables().set(*a, **k), SET, variables_set, ("a", 1), {Shown("name"): 2}),
    (wexla_python.Variables, "Variables.__new__", variables_new, (1,), {}),
    (wexla_python.Variables, "Variables.__new__", variables_new, (1, 2), {}),
    (wexla_python.Variables, "Variables.__new__", variables_new, (), {"x": 1}),
    (wexla_python.parse_formula, "parse_formula", parse_formula, (), {}),
    (wexla_python.parse_formula, "parse_formula", parse_formula, (), {"text": "x > 1"}),
    (wexla_python.parse_formula, "parse_formula", parse_formula, (), {"\ud800": "x > 1"}),
]


@pytest.mark.parametrize("ours, name, reference, args, kwargs", CROSS_CHECKED)
def test_messages_match_the_interpreter(ours, name, reference, args, kwargs):
    expected = call(reference, args, kwargs).replace(reference.__name__ + "()", name + "()", 1)
    assert call(ours, args, kwargs) == expected


@pytest.mark.parametrize("keyword", ["\ud800", Shown("x")])
def test_builtins_word_a_keyword_as_python_functions_do(keyword):
    # The reference above holds for the interpreter's builtins too: both show
    # str(keyword), a lone surrogate as it is.
    assert call(int.from_bytes, (b"",), {keyword: 1}) == call(from_bytes, (b"",), {keyword: 1})


@pytest.mark.parametrize("callable_, args, expected", [
    # One parameter: the form keeps "arguments" where the interpreter says "argument".
    (lambda *a: wexla_python.Variables().get(*a), ("a", "b"),
     "Variables.get() takes 1 positional arguments but 2 were given"),
    (lambda *a: wexla_python.parse_formula(*a), ("a", "b", "c"),
     "parse_formula() takes 1 positional arguments but 3 were given"),
    (lambda *a: wexla_python.Monitor(*a), (), "Monitor.__new__() missing 1 required positional argument: 'formula'"),
    (lambda *a: wexla_python.Variables(*a), (1,), "Variables.__new__() takes 0 positional arguments but 1 was given"),
])
def test_fixed_texts(callable_, args, expected):
    assert call(callable_, args, {}) == expected


def test_keywords_and_positionals_fill_the_same_parameters():
    variables = wexla_python.Variables()
    variables.set("a", 1)
    variables.set("b", value=2)
    variables.set(value=3, name="c")
    assert sorted(variables.names()) == ["a", "b", "c"]
    assert [variables.get(name=n) for n in "abc"] == [1.0, 2.0, 3.0]


def test_methods_without_parameters_refuse_any_argument():
    variables = wexla_python.Variables()
    with pytest.raises(TypeError, match=r"names\(\) takes no arguments \(1 given\)"):
        variables.names(1)
    with pytest.raises(TypeError, match=r"clear\(\) takes no keyword arguments"):
        variables.clear(x=1)

