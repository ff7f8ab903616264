"""What an installation carries besides the module: the type stubs, which must
describe the runtime exactly, and (when the module was installed from a wheel)
the distribution's record and metadata."""

import ast
import importlib.metadata
import inspect
import types
import typing
from pathlib import Path

import pytest

import wexla_python

MODULE_FILE = Path(wexla_python.__file__).resolve()
# The build tree holds the wheel's layout, so both places exist in either run.
STUB = MODULE_FILE.with_name("wexla_python.pyi")
STUB_PACKAGE = MODULE_FILE.with_name("wexla_python-stubs") / "__init__.pyi"
CLASSES = ["Formula", "Variables", "MonitorOutput", "Monitor"]
BASE_TYPE_FLAG = 1 << 10  # Py_TPFLAGS_BASETYPE: the class may be subclassed
NO_INSTANCES_FLAG = 1 << 7  # Py_TPFLAGS_DISALLOW_INSTANTIATION: calling the class raises TypeError


def is_private(name):
    return name.startswith("_") and not (name.startswith("__") and name.endswith("__"))


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"), filename=str(STUB))


def defined_names(body):
    """The stub's definitions in a module or class body, by name."""
    names = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
        elif isinstance(node, ast.Assign):
            names.update((target.id, node) for target in node.targets if isinstance(target, ast.Name))
    return names


def decorator_names(node):
    return {(d.func if isinstance(d, ast.Call) else d).id for d in node.decorator_list}


def stub_parameters(function):
    """(name, kind, default) of each parameter, as inspect.signature gives them."""
    arguments = function.args
    positional = ([(a, inspect.Parameter.POSITIONAL_ONLY) for a in arguments.posonlyargs]
                  + [(a, inspect.Parameter.POSITIONAL_OR_KEYWORD) for a in arguments.args])
    defaults = ([inspect.Parameter.empty] * (len(positional) - len(arguments.defaults))
                + [ast.literal_eval(d) for d in arguments.defaults])
    parameters = [(a.arg, kind, default) for (a, kind), default in zip(positional, defaults)]
    if arguments.vararg:
        parameters.append((arguments.vararg.arg, inspect.Parameter.VAR_POSITIONAL, inspect.Parameter.empty))
    for a, default in zip(arguments.kwonlyargs, arguments.kw_defaults):
        parameters.append((a.arg, inspect.Parameter.KEYWORD_ONLY,
                           inspect.Parameter.empty if default is None else ast.literal_eval(default)))
    if arguments.kwarg:
        parameters.append((arguments.kwarg.arg, inspect.Parameter.VAR_KEYWORD, inspect.Parameter.empty))
    return parameters


def runtime_parameters(callable_object):
    return [(p.name, p.kind, p.default) for p in inspect.signature(callable_object).parameters.values()]


def runtime_kind(member):
    if isinstance(member, staticmethod):
        return "static method"
    if isinstance(member, types.GetSetDescriptorType):
        return "property"
    if isinstance(member, types.MethodDescriptorType):
        return "method"
    return "constructor"  # __new__, a built-in function bound to the type


def stub_kind(function):
    decorators = decorator_names(function)
    if "staticmethod" in decorators:
        return "static method"
    if "property" in decorators:
        return "property"
    return "constructor" if function.name == "__new__" else "method"


def refuses_every_call(function):
    """Whether a stub's __init__ is one that no call satisfies: its only
    parameter besides self is required, keyword-only and typed Never."""
    arguments = function.args
    return ([a.arg for a in arguments.args] == ["self"] and not arguments.posonlyargs
            and arguments.vararg is None and arguments.kwarg is None
            and len(arguments.kwonlyargs) == 1 and arguments.kw_defaults == [None]
            and ast.unparse(arguments.kwonlyargs[0].annotation) == "Never")


def runtime_members(cls):
    return {name for name in vars(cls) if not name.startswith("_") or name == "__new__"}


def test_stub_package_is_the_same_stub():
    assert STUB_PACKAGE.read_bytes() == STUB.read_bytes()


def test_module_names_match_both_ways():
    names = defined_names(stub_tree().body)
    stub_all = ast.literal_eval(names["__all__"].value)
    assert stub_all == wexla_python.__all__
    public_runtime = {name for name in vars(wexla_python) if not name.startswith("_")} | set(wexla_python.__all__)
    public_stub = {name for name in names if not is_private(name)} - {"__all__"}
    assert public_stub == public_runtime


def test_parse_formula_parameters():
    function = defined_names(stub_tree().body)["parse_formula"]
    assert stub_parameters(function) == runtime_parameters(wexla_python.parse_formula)


@pytest.mark.parametrize("class_name", CLASSES)
def test_class_members_kinds_and_parameters(class_name):
    cls = getattr(wexla_python, class_name)
    stub_class = defined_names(stub_tree().body)[class_name]
    # @final in the stub exactly when the runtime refuses subclasses.
    assert ("final" in decorator_names(stub_class)) == (not cls.__flags__ & BASE_TYPE_FLAG)

    members = defined_names(stub_class.body)
    # A class without a constructor at run time has one in the stub that a
    # type checker refuses every call of; no other class declares __init__.
    refusing_constructor = members.pop("__init__", None)
    if cls.__flags__ & NO_INSTANCES_FLAG:
        assert refusing_constructor is not None and refuses_every_call(refusing_constructor)
    else:
        assert refusing_constructor is None
    assert set(members) == runtime_members(cls)
    for name in members:
        member = vars(cls)[name]
        # Every overload of a name has the runtime's parameters; they differ
        # only in their types.
        for function in [node for node in stub_class.body if getattr(node, "name", None) == name]:
            assert stub_kind(function) == runtime_kind(member), name
            if runtime_kind(member) == "property":
                continue
            if runtime_kind(member) == "constructor":
                # The class's text signature is the constructor's, without cls.
                assert stub_parameters(function)[1:] == runtime_parameters(cls), name
            else:
                assert stub_parameters(function) == runtime_parameters(getattr(cls, name)), name


def documented_definitions(body, prefix=""):
    """(qualified name, docstring or None) of each public function, class,
    method and property of a module or class body, overloads included."""
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and not is_private(node.name):
            yield prefix + node.name, ast.get_docstring(node)
            if isinstance(node, ast.ClassDef):
                yield from documented_definitions(node.body, f"{prefix}{node.name}.")


def test_every_public_definition_in_the_stub_has_a_docstring():
    # Editors show a stub's docstrings on hover: every public name has one,
    # whose first line is a summary of its own.
    definitions = list(documented_definitions(stub_tree().body))
    names = {name for name, _ in definitions}
    assert {"parse_formula", "Monitor.update", "Monitor.update_batch", "MonitorOutput.input_signal"} <= names
    assert {f"{c}.{m}" for c in CLASSES for m in runtime_members(getattr(wexla_python, c))} <= names
    missing = [name for name, doc in definitions if not doc]
    assert missing == []
    for name, doc in definitions:
        lines = doc.splitlines()
        assert lines[0].strip() == lines[0] != "", name
        assert len(lines) == 1 or lines[1] == "", name
    assert ast.get_docstring(stub_tree()), "the stub has a module docstring"


def test_every_annotation_resolves():
    # Run as Python, the stub defines every name its annotations use: the
    # check a type checker would make first, without one.
    namespace = {}
    exec(compile(stub_tree(), str(STUB), "exec"), namespace)
    targets = [namespace["parse_formula"]]
    targets += [value for value in namespace.values() if typing.is_typeddict(value)]
    for class_name in CLASSES:
        for member in vars(namespace[class_name]).values():
            if isinstance(member, property):
                member = member.fget
            if isinstance(member, staticmethod):
                member = member.__func__
            if callable(member):
                targets.append(inspect.unwrap(member))
    for target in targets:
        typing.get_type_hints(target, globalns=namespace)


def installed_distribution():
    """The distribution the module was imported from, or None for a build tree."""
    try:
        distribution = importlib.metadata.distribution("wexla_python")
    except importlib.metadata.PackageNotFoundError:
        return None
    files = {Path(distribution.locate_file(f)).resolve() for f in distribution.files or []}
    return distribution if MODULE_FILE in files else None


def test_installed_distribution_record_and_metadata():
    distribution = installed_distribution()
    if distribution is None:
        pytest.skip("the module was not imported from an installed distribution")
    files = {Path(distribution.locate_file(f)).resolve() for f in distribution.files}
    assert {MODULE_FILE, STUB, STUB_PACKAGE} <= files
    assert distribution.version == wexla_python.__version__
    assert distribution.metadata["Name"] == "wexla_python"
    assert distribution.metadata["Requires-Python"] == "==3.14.*"


def test_installed_distribution_describes_itself():
    distribution = installed_distribution()
    if distribution is None:
        pytest.skip("the module was not imported from an installed distribution")
    metadata = distribution.metadata
    summary = metadata["Summary"]
    assert summary and "\n" not in summary and "Signal Temporal Logic" in summary
    # The README is the long description, as the checkout this suite comes from has it.
    assert metadata["Description-Content-Type"] == "text/markdown"
    readme = (Path(__file__).resolve().parents[2] / "README.md").read_text(encoding="utf-8")
    assert metadata.get_payload().strip() == readme.strip()
    assert {"Programming Language :: Python :: 3.14", "Programming Language :: C++",
            "Topic :: Scientific/Engineering"} <= set(metadata.get_all("Classifier"))
    assert {"signal temporal logic", "STL", "runtime verification"} <= set(metadata["Keywords"].split(","))
