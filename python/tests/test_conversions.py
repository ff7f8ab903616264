import pytest

import wexla_python


class Number:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class Index:
    def __index__(self):
        return 7


class Raising:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


class TypeErrorSubclass(TypeError):
    pass


class Text(str):
    pass


@pytest.fixture
def variables():
    return wexla_python.Variables()


@pytest.mark.parametrize("value, expected", [
    (0.5, 0.5),
    (2, 2.0),
    (True, 1.0),
    (Number(1.25), 1.25),
    (Index(), 7.0),
    (float("inf"), float("inf")),
    (type("F", (float,), {})(3.5), 3.5),
    (2**80, float(2**80)),
])
def test_float_conversion(variables, value, expected):
    variables.set("x", value)
    assert variables.get("x") == expected
    assert type(variables.get("x")) is float


def test_nan_is_stored_as_is(variables):
    variables.set("x", float("nan"))
    assert variables.get("x") != variables.get("x")


@pytest.mark.parametrize("value, message", [
    ("1", "argument 'value': must be real number, not str"),
    (None, "argument 'value': must be real number, not NoneType"),
    ([], "argument 'value': must be real number, not list"),
])
def test_float_conversion_failures_are_wrapped(variables, value, message):
    with pytest.raises(TypeError) as caught:
        variables.set("x", value)
    assert str(caught.value) == message
    assert variables.names() == []


def test_text_conversion_accepts_str_subclasses(variables):
    variables.set(Text("name"), 1)
    assert variables.contains("name")
    assert type(variables.names()[0]) is str


@pytest.mark.parametrize("name, message", [
    (1, "argument 'name': 'int' object is not an instance of 'str'"),
    (None, "argument 'name': 'None' is not an instance of 'str'"),
    (b"x", "argument 'name': 'bytes' object is not an instance of 'str'"),
    (Number(1), "argument 'name': 'Number' object is not an instance of 'str'"),
])
def test_text_conversion_failures_are_wrapped(variables, name, message):
    with pytest.raises(TypeError) as caught:
        variables.get(name)
    assert str(caught.value) == message


def test_text_conversion_names_the_qualified_type(variables):
    class Inner:
        pass
    with pytest.raises(TypeError, match=f"^argument 'name': '{Inner.__qualname__}' object is not an instance"):
        variables.contains(Inner())


def test_unencodable_text_raises_the_interpreters_error_unwrapped(variables):
    with pytest.raises(UnicodeEncodeError) as caught:
        variables.set("\udc80", 1)
    assert not str(caught.value).startswith("argument")


def test_exact_type_error_is_wrapped_keeping_its_cause(variables):
    root = ValueError("root")
    error = TypeError("bad value")
    error.__cause__ = root
    with pytest.raises(TypeError) as caught:
        variables.set("x", Raising(error))
    assert str(caught.value) == "argument 'value': bad value"
    assert caught.value is not error
    assert caught.value.__cause__ is root


@pytest.mark.parametrize("error", [TypeErrorSubclass("sub"), ValueError("v"), ZeroDivisionError("z")])
def test_other_errors_pass_unchanged(variables, error):
    with pytest.raises(type(error)) as caught:
        variables.set("x", Raising(error))
    assert caught.value is error
    assert variables.names() == []


def test_fatal_error_raised_by_called_python_code_aborts_the_call(variables, fatal_error, capfd):
    with pytest.raises(fatal_error) as caught:
        variables.set("x", Raising(fatal_error("from inside")))
    assert str(caught.value) == "from inside"
    err = capfd.readouterr().err
    assert "a fatal error was raised by Python code" in err
    assert "Traceback" in err and "in __float__" in err
    assert variables.names() == []
