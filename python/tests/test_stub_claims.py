"""What the type stubs say about the arguments, checked against the runtime:
numbers are anything with __float__ or __index__, everywhere a number is
taken; init_signals and the dict form of update_batch take a dict (or a
subclass) and no other mapping; and the two scripts that the type checker
reads in `make test` behave at run time as the stubs say (the typical one
runs, each marked misuse raises)."""

import ast
import collections
import re
import runpy
import types
import warnings
from pathlib import Path

import pytest

from wexla_python import Formula, Monitor, Variables

SCRIPTS = Path(__file__).resolve().parents[1] / "type_checks"
MISUSE_MARK = re.compile(r"#\s*expect-error:\s*\w+\s*$")


class FloatOnly:
    """A number with __float__ and no float base, as numpy.float32 is."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return float(self.value)


class IndexOnly:
    """A number with only __index__, which the float conversion also takes."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class FloatSubclass(float):
    """As numpy.float64 is."""


# (signal, value, timestamp), whole numbers so that IndexOnly can carry them.
TRACE = [("x", 1, 0), ("y", 2, 1), ("x", -1, 2), ("y", 0, 3), ("x", 3, 5), ("y", 3, 6), ("x", 0, 9)]


def outputs(number, route):
    """The raw outputs of one monitor fed TRACE by `route`, every number of
    the formula, the variables, the initial values and the samples passed as
    number(n)."""
    formula = Formula.until(number(0), number(2), Formula.gt("x", number(0)), Formula.gt_var("y", "limit"))
    variables = Variables()
    variables.set("limit", number(1))
    monitor = Monitor(formula, variables=variables, init_signals={"y": number(0)})
    if route == "update":
        return [monitor.update(s, number(v), number(t)).to_dict() for s, v, t in TRACE]
    if route == "iterable batch":
        return [monitor.update_batch([(s, number(v), number(t)) for s, v, t in TRACE]).to_dict()]
    steps = collections.defaultdict(list)
    for s, v, t in TRACE:
        steps[s].append((number(v), number(t)))
    return [monitor.update_batch(steps).to_dict()]


@pytest.mark.parametrize("route", ["update", "iterable batch", "dict batch"])
@pytest.mark.parametrize("number", [FloatOnly, IndexOnly, FloatSubclass, int])
def test_number_objects_are_taken_wherever_a_number_is(number, route):
    expected = outputs(float, route)
    assert any(evaluation["outputs"] for output in expected for evaluation in output["evaluations"])
    assert outputs(number, route) == expected


class DictSubclass(dict):
    pass


NOT_DICTS = [types.MappingProxyType, collections.UserDict, collections.ChainMap]


@pytest.mark.parametrize("mapping", NOT_DICTS)
def test_init_signals_takes_no_mapping_but_a_dict(mapping):
    with pytest.raises(TypeError) as caught:
        Monitor(Formula.gt("x", 0), init_signals=mapping({"x": 1.0}))
    assert str(caught.value) == (
        f"argument 'init_signals': '{type(mapping({})).__name__}' object is not an instance of 'dict'")


@pytest.mark.parametrize("mapping", NOT_DICTS)
def test_update_batch_reads_a_mapping_that_is_no_dict_as_an_iterable_and_refuses_it(mapping):
    monitor = Monitor(Formula.gt("x", 0))
    with pytest.raises(ValueError, match=r"^Each step must be a tuple of \(signal, value, timestamp\)$"):
        monitor.update_batch(mapping({"x": [(1.0, 0.0)]}))
    assert monitor.update("x", 1.0, 0.0).verdicts() == [(0.0, 1.0)]


@pytest.mark.parametrize("kind", [DictSubclass, collections.OrderedDict, dict])
def test_dict_subclasses_are_taken_as_dicts(kind):
    monitor = Monitor(Formula.always(0, 1, Formula.gt("x", 0)), init_signals=kind({"x": 2.0}))
    expected = Monitor(Formula.always(0, 1, Formula.gt("x", 0)), init_signals={"x": 2.0})
    steps = {"x": [(1.0, 0.5), (3.0, 1.5), (0.5, 2.5)]}
    assert monitor.update_batch(kind(steps)).to_dict() == expected.update_batch(steps).to_dict()


def test_the_typical_script_runs(capsys):
    runpy.run_path(str(SCRIPTS / "typical_use.py"), run_name="__main__")
    assert capsys.readouterr().out


def test_every_marked_misuse_raises():
    """Runs misuses.py a statement at a time, with warnings turned into errors:
    each statement that carries the mark must raise an ordinary error, every
    other one must run."""
    path = SCRIPTS / "misuses.py"
    text = path.read_text(encoding="utf-8")
    marked = {number for number, line in enumerate(text.splitlines(), 1) if MISUSE_MARK.search(line)}
    statements = ast.parse(text, filename=str(path)).body
    # Each mark is on the first line of a statement of its own.
    assert marked <= {statement.lineno for statement in statements} and marked
    accepted = []
    namespace = {"__name__": "misuses"}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for statement in statements:
            code = compile(ast.Module([statement], type_ignores=[]), str(path), "exec")
            if statement.lineno not in marked:
                exec(code, namespace)
                continue
            try:
                exec(code, namespace)
            except (TypeError, ValueError, AttributeError, KeyError, DeprecationWarning):
                continue
            accepted.append(f"{path.name}:{statement.lineno}: {ast.unparse(statement)}")
    assert accepted == []
