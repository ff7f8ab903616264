"""The Monitor constructor: parameters, defaults, the order in which option
texts are examined, the deprecated keyword, and what the monitor keeps."""

import gc
import threading
import warnings

import pytest

import wexla_python
from wexla_python import Formula, Monitor, Variables

X = Formula.gt("x", 0.5)
X_AND_Y = Formula.and_(Formula.gt("x", 0.0), Formula.lt("y", 1.0))

INVALID_SEMANTICS = ("Invalid semantics. Use 'DelayedQualitative', 'EagerQualitative', "
                     "'DelayedQuantitative', or 'Rosi'")
INVALID_ALGORITHM = "Invalid algorithm. Use 'Incremental' or 'Naive'"
INVALID_SYNCHRONIZATION = "Invalid synchronization. Use 'ZeroOrderHold', 'Linear', or 'None'"
INVALID_INTERPOLATION = "Invalid signal_interpolation. Use 'ZeroOrderHold' or 'Linear'"


def options(monitor):
    return monitor.get_semantics(), monitor.get_algorithm(), monitor.get_signal_interpolation()


@pytest.mark.parametrize("kwargs", [
    {},
    {"synchronization": None, "signal_interpolation": None, "variables": None, "init_signals": None},
])
def test_defaults(kwargs):
    monitor = Monitor(X, **kwargs)
    assert options(monitor) == ("DelayedQuantitative", "Incremental", "ZeroOrderHold")
    assert repr(monitor) == ("Monitor(semantics='DelayedQuantitative', algorithm='Incremental', "
                             "signal_interpolation='ZeroOrderHold')")


@pytest.mark.parametrize("semantics, algorithm, interpolation", [
    ("DelayedQuantitative", "Incremental", "ZeroOrderHold"),
    ("DelayedQualitative", "Incremental", "Linear"),
    ("DelayedQualitative", "Naive", "ZeroOrderHold"),
    ("DelayedQuantitative", "Naive", "ZeroOrderHold"),
])
def test_options_are_kept(semantics, algorithm, interpolation):
    monitor = Monitor(X, semantics, algorithm, signal_interpolation=interpolation)
    assert options(monitor) == (semantics, algorithm, interpolation)
    assert repr(monitor) == (f"Monitor(semantics='{semantics}', algorithm='{algorithm}', "
                             f"signal_interpolation='{interpolation}')")


@pytest.mark.parametrize("kwargs, error, message", [
    ({"semantics": None}, TypeError, "argument 'semantics': 'None' is not an instance of 'str'"),
    ({"algorithm": None}, TypeError, "argument 'algorithm': 'None' is not an instance of 'str'"),
    ({"semantics": 1}, TypeError, "argument 'semantics': 'int' object is not an instance of 'str'"),
    ({"synchronization": 1}, TypeError, "argument 'synchronization': 'int' object is not an instance of 'str'"),
    ({"signal_interpolation": b"Linear"},
     TypeError, "argument 'signal_interpolation': 'bytes' object is not an instance of 'str'"),
    ({"variables": {}}, TypeError, "argument 'variables': 'dict' object is not an instance of 'Variables'"),
    ({"init_signals": [("x", 1.0)]},
     TypeError, "argument 'init_signals': 'list' object is not an instance of 'dict'"),
    ({"init_signals": {1: 1.0}}, TypeError, "argument 'init_signals': 'int' object is not an instance of 'str'"),
    ({"init_signals": {"x": "1"}}, TypeError, "argument 'init_signals': must be real number, not str"),
    # The exact, case-sensitive matches.
    ({"semantics": "rosi"}, ValueError, INVALID_SEMANTICS),
    ({"semantics": " Rosi"}, ValueError, INVALID_SEMANTICS),
    ({"semantics": "RobustnessInterval"}, ValueError, INVALID_SEMANTICS),
    ({"algorithm": "incremental"}, ValueError, INVALID_ALGORITHM),
    ({"synchronization": "Cubic"}, ValueError, INVALID_SYNCHRONIZATION),
    ({"signal_interpolation": "None"}, ValueError, INVALID_INTERPOLATION),
    # Algorithm before semantics, whatever the parameters' order.
    ({"semantics": "bad", "algorithm": "bad"}, ValueError, INVALID_ALGORITHM),
    ({"semantics": "bad", "signal_interpolation": "bad"}, ValueError, INVALID_INTERPOLATION),
    ({"synchronization": "bad", "signal_interpolation": "bad"}, ValueError, INVALID_SYNCHRONIZATION),
    # Refusals of the build, raised with its texts.
    ({"semantics": "Rosi", "signal_interpolation": "Linear"}, ValueError,
     "Linear signal interpolation is not supported for RobustnessInterval. Use a qualitative semantics for "
     "linear interpolation or ZeroOrderHold otherwise"),
    ({"signal_interpolation": "Linear"}, ValueError,
     "Linear signal interpolation is not supported for DelayedQuantitative. Use a qualitative semantics for "
     "linear interpolation or ZeroOrderHold otherwise."),
    ({"semantics": "DelayedQualitative", "algorithm": "Naive", "signal_interpolation": "Linear"}, ValueError,
     "Linear signal interpolation is not supported by the Naive algorithm."),
    ({"semantics": "EagerQualitative", "algorithm": "Naive"}, ValueError,
     "Naive algorithm does not support RoSI/Eager evaluation"),
    ({"semantics": "Rosi", "algorithm": "Naive"}, ValueError, "Naive algorithm does not support RoSI/Eager evaluation"),
])
def test_refused_arguments(kwargs, error, message):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        with pytest.raises(error) as caught:
            Monitor(X, **kwargs)
    assert str(caught.value) == message
    assert type(caught.value) is error


def test_formula_is_converted_before_any_later_parameter():
    with pytest.raises(TypeError) as caught:
        Monitor(5, semantics=None, variables={})
    assert str(caught.value) == "argument 'formula': 'int' object is not an instance of 'Formula'"


@pytest.mark.parametrize("synchronization, interpolation, resolved", [
    ("None", None, "ZeroOrderHold"),
    ("ZeroOrderHold", None, "ZeroOrderHold"),
    ("Linear", None, "Linear"),
    ("Linear", "ZeroOrderHold", "ZeroOrderHold"),  # the newer keyword wins
])
def test_synchronization_warns_and_resolves(synchronization, interpolation, resolved):
    named = "Linear" if synchronization == "Linear" else "ZeroOrderHold"
    with pytest.warns(DeprecationWarning) as record:
        monitor = Monitor(X, "DelayedQualitative", synchronization=synchronization,
                          signal_interpolation=interpolation)
    assert [str(w.message) for w in record] == [
        f"synchronization='{synchronization}' is deprecated; use signal_interpolation='{named}' instead"]
    assert record[0].filename == __file__  # stack level 1: the line that made the call
    assert monitor.get_signal_interpolation() == resolved


def test_warning_comes_before_the_semantics_check():
    with pytest.warns(DeprecationWarning, match="synchronization='Linear'"):
        with pytest.raises(ValueError, match="Invalid semantics"):
            Monitor(X, "bad", synchronization="Linear")


def test_warnings_as_errors_stop_the_constructor():
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning):
            Monitor(X, synchronization="None")
        Monitor(X, signal_interpolation="ZeroOrderHold")  # never warns


def test_init_signals_are_read_as_initial_values():
    # True converts to 1.0; a formula over two signals releases its initial
    # values at time 0 before the first step whose time is not 0.
    monitor = Monitor(X_AND_Y, init_signals={"y": 0.25, "x": True, "z": 7})
    output = monitor.update("x", 2.0, 1.0)
    steps = [(e["sync_step_signal"], e["sync_step_timestamp"], e["sync_step_value"])
             for e in output.to_dict()["evaluations"]]
    assert steps == [("x", 0.0, 1.0), ("y", 0.0, 0.25), ("z", 0.0, 7.0), ("x", 1.0, 2.0)]


def test_missing_initial_values_start_at_zero():
    output = Monitor(X_AND_Y).update("y", 0.0, 2.0)
    steps = [(e["sync_step_signal"], e["sync_step_timestamp"], e["sync_step_value"])
             for e in output.to_dict()["evaluations"]]
    assert steps == [("x", 0.0, 0.0), ("y", 0.0, 0.0), ("y", 2.0, 0.0)]


def test_init_signals_changed_while_read_aborts(fatal_error):
    class Shrinking:
        def __init__(self, d):
            self.d = d

        def __float__(self):
            self.d.pop("b", None)
            return 1.0

    d = {}
    d["a"] = Shrinking(d)
    d["b"] = 2.0
    with pytest.raises(fatal_error, match="dictionary changed size during iteration"):
        Monitor(X_AND_Y, init_signals=d)


def test_arguments_taken_out_of_the_keyword_dict_while_converting_stay_alive():
    # The keyword dict of Monitor(**{...}) holds the only references to its
    # values, and Python code the constructor runs (a __float__ of init_signals)
    # can reach it and empty it; the objects made afterwards would take the
    # memory of whatever it freed.
    emptied, made = [], []

    class Emptying:
        def __float__(self):
            for referrer in gc.get_referrers(initial):
                if isinstance(referrer, dict) and referrer.get("init_signals") is initial:
                    del referrer["formula"], referrer["semantics"]
                    emptied.append(referrer)
            made.extend(wexla_python.parse_formula("y < 7") for _ in range(100))
            made.extend("".join(["Ba", "dd"]) for _ in range(100))
            return 1.0

    initial = {"x": Emptying()}
    monitor = Monitor(**{"formula": wexla_python.parse_formula("G[0, 2](x > 0.5)"),
                         "semantics": "".join(["Ro", "si"]), "init_signals": initial})
    assert len(emptied) == 1
    assert monitor.get_specification() == "G[0, 2](x > 0.5)" and monitor.get_semantics() == "Rosi"


def test_variables_are_shared_not_copied():
    variables = Variables()
    variables.set("limit", 1.0)
    formula = Formula.gt_var("x", "limit")
    first = Monitor(formula, "DelayedQuantitative", variables=variables)
    second = Monitor(formula, "DelayedQuantitative", variables=variables)
    assert first.update("x", 3.0, 0.0).verdicts() == [(0.0, 2.0)]
    variables.set("limit", 2.5)
    assert first.update("x", 3.0, 1.0).verdicts() == [(1.0, 0.5)]
    assert second.update("x", 3.0, 0.0).verdicts() == [(0.0, 0.5)]


def test_variables_of_another_thread_abort(fatal_error):
    # The owner thread stays alive until the test is done with its object,
    # and drops it itself.
    made, done, box = threading.Event(), threading.Event(), []

    def owner():
        box.append(Variables())
        made.set()
        done.wait()
        box.clear()

    thread = threading.Thread(target=owner)
    thread.start()
    made.wait()
    try:
        with pytest.raises(fatal_error, match="wexla_python::PyVariables is unsendable, but sent to another thread"):
            Monitor(X, variables=box[0])
    finally:
        done.set()
        thread.join()


def test_variable_comparison_under_naive_aborts(fatal_error):
    with pytest.raises(fatal_error) as caught:
        Monitor(Formula.gt_var("x", "v"), "DelayedQuantitative", "Naive")
    assert str(caught.value) == ("Variable predicates are not supported in the naive algorithm. "
                                 "Use Algorithm::Incremental instead.")


def test_the_monitor_keeps_a_copy_of_the_formula():
    formula = Formula.always(0, 5, X)
    monitor = Monitor(formula)
    del formula
    assert monitor.get_specification() == "G[0, 5](x > 0.5)"


def test_no_monitor_is_made_on_failure():
    # The arguments are released: a Formula borrowed by a failed constructor
    # is free for the next one.
    for _ in range(3):
        with pytest.raises(ValueError):
            Monitor(X, "bad")
    assert Monitor(X).get_semantics() == "DelayedQuantitative"
