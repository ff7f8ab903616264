import pytest

import wexla_python


@pytest.fixture
def variables():
    return wexla_python.Variables()


@pytest.mark.parametrize("entries, text", [
    ([], "Variables({})"),
    ([("a", 1)], "Variables({a: 1})"),
    ([("a", 0.25)], "Variables({a: 0.25})"),
    ([("a", 1), ("a", 0.25)], "Variables({a: 0.25})"),
    ([("a", -0.0)], "Variables({a: -0})"),
    ([("a", 1e20)], "Variables({a: 100000000000000000000})"),
    ([("a", 1e-7)], "Variables({a: 0.0000001})"),
    ([("a", float("inf"))], "Variables({a: inf})"),
    ([("a", float("-inf"))], "Variables({a: -inf})"),
    ([("a", float("nan"))], "Variables({a: NaN})"),
    ([("", 2)], "Variables({: 2})"),
    ([("x y", 3)], "Variables({x y: 3})"),
])
def test_text(variables, entries, text):
    for name, value in entries:
        variables.set(name, value)
    assert str(variables) == text
    assert repr(variables) == text


def test_text_with_several_entries_in_context_order(variables):
    variables.set("threshold", 0.5)
    variables.set("limit", 3)
    text = str(variables)
    assert text in ("Variables({threshold: 0.5, limit: 3})", "Variables({limit: 3, threshold: 0.5})")
    order = [entry.split(":")[0] for entry in text[len("Variables({"):-2].split(", ")]
    assert order == variables.names()


def test_set_replaces_and_get_returns_floats(variables):
    variables.set("a", 2)
    assert variables.get("a") == 2.0 and type(variables.get("a")) is float
    variables.set("a", 3)
    assert variables.names() == ["a"] and variables.get("a") == 3.0
    assert variables.get("missing") is None


def test_failed_set_stores_nothing(variables):
    with pytest.raises(TypeError, match="^argument 'value': "):
        variables.set("a", "1")
    assert not variables.contains("a") and variables.names() == []


def test_remove_returns_the_value_once(variables):
    variables.set("a", 1.5)
    assert variables.remove("a") == 1.5
    assert variables.remove("a") is None
    assert not variables.contains("a")
    assert variables.remove(name="never") is None


def test_clear(variables):
    variables.clear()
    for name in "abc":
        variables.set(name, 1)
    assert variables.clear() is None
    assert variables.names() == [] and str(variables) == "Variables({})"


def test_names_lists_each_name_once(variables):
    for name in ["b", "a", "c", "a"]:
        variables.set(name, 0)
    assert sorted(variables.names()) == ["a", "b", "c"]


def test_objects_are_independent():
    first, second = wexla_python.Variables(), wexla_python.Variables()
    first.set("a", 1)
    assert second.get("a") is None


class CallsBack:
    """A value whose conversion uses the Variables object that is converting it."""

    def __init__(self, variables, value):
        self.variables, self.value = variables, value

    def __float__(self):
        self.variables.set("inner", 5)
        self.seen = (str(self.variables), self.variables.get("outer"))
        return self.value


def test_reentry_from_a_conversion_finds_the_object_free(variables):
    # Every member takes only a shared borrow, and the context guards itself
    # only while its own operation runs, after the conversion.
    variables.set("outer", 1)
    value = CallsBack(variables, 2.0)
    variables.set("outer", value)
    assert value.seen == ("Variables({outer: 1, inner: 5})", 1.0) or value.seen == (
        "Variables({inner: 5, outer: 1})", 1.0)
    assert variables.get("outer") == 2.0 and variables.get("inner") == 5.0


def test_lookups_do_not_need_the_name_to_exist(variables):
    assert variables.contains("x") is False
    assert variables.get("x") is None
    assert variables.names() == []
