import inspect

import pytest

import wexla_python

CLASSES = ["Formula", "Variables", "MonitorOutput", "Monitor"]


@pytest.mark.parametrize("name", CLASSES)
def test_type_name_and_module(name):
    cls = getattr(wexla_python, name)
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__module__ == "wexla_python.wexla_python"
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize("name", CLASSES)
def test_cannot_be_subclassed(name):
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (getattr(wexla_python, name),), {})


@pytest.mark.parametrize("name", ["Formula", "MonitorOutput"])
def test_classes_without_constructor_refuse_instantiation(name):
    with pytest.raises(TypeError, match=f"cannot create 'wexla_python.wexla_python.{name}' instances"):
        getattr(wexla_python, name)()


@pytest.mark.parametrize("name", ["Formula", "MonitorOutput"])
def test_classes_without_constructor_have_no_signature_or_documentation(name):
    cls = getattr(wexla_python, name)
    assert cls.__text_signature__ is None
    assert cls.__doc__ is None


def test_class_signatures():
    assert wexla_python.Variables.__text_signature__ == "()"
    assert wexla_python.Monitor.__text_signature__ == (
        '(formula, semantics="DelayedQuantitative", algorithm="Incremental", synchronization=None, '
        "signal_interpolation=None, variables=None, init_signals=None)")
    parameters = inspect.signature(wexla_python.Monitor).parameters
    assert list(parameters) == ["formula", "semantics", "algorithm", "synchronization", "signal_interpolation",
                                "variables", "init_signals"]
    assert [p.default for p in parameters.values()][1:] == ["DelayedQuantitative", "Incremental", None, None,
                                                            None, None]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in parameters.values())


@pytest.mark.parametrize("method, signature", [
    ("set", "($self, name, value)"),
    ("get", "($self, name)"),
    ("contains", "($self, name)"),
    ("names", "($self)"),
    ("remove", "($self, name)"),
    ("clear", "($self)"),
])
def test_variables_method_signatures(method, signature):
    function = getattr(wexla_python.Variables, method)
    assert function.__text_signature__ == signature
    assert function.__doc__ is None


def test_instances_compare_and_hash_by_identity():
    a, b = wexla_python.Variables(), wexla_python.Variables()
    assert a != b and a == a
    assert hash(a) != hash(b)
    assert not hasattr(a, "__dict__")
    with pytest.raises(TypeError):
        __import__("weakref").ref(a)
