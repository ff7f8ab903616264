"""MonitorOutput: the input properties, the counters, verdicts, to_dict, the
texts and the deprecated second names."""

import random
import sys
import threading
import tracemalloc
import warnings

import pytest

import wexla_python
from wexla_python import Formula, Monitor

X = Formula.gt("x", 0.5)
X_AND_Y = Formula.and_(Formula.gt("x", 0.0), Formula.gt("y", 0.0))

ALIASES = [("finalize", "verdicts"), ("is_empty", "is_pending"), ("has_outputs", "has_verdicts"),
           ("total_outputs", "total_raw_outputs")]


def summary(output):
    return (output.is_pending(), output.has_verdicts(), output.total_raw_outputs(), output.verdicts())


def test_output_of_an_empty_batch():
    output = Monitor(X).update_batch([])
    assert (output.input_signal, output.input_timestamp, output.input_value) == (None, None, None)
    assert summary(output) == (True, False, 0, [])
    assert str(output) == "No verdicts available"
    assert output.to_dict() == {"input_signal": None, "input_timestamp": None, "input_value": None,
                                "evaluations": []}
    assert repr(output) == "MonitorOutput { input: None, evaluations: [] }"


def test_output_of_an_ignored_step(capfd):
    monitor = Monitor(X)
    monitor.update("x", 1.0, 2.0)
    output = monitor.update("x", 0.25, 1.5)
    assert (output.input_signal, output.input_timestamp, output.input_value) == ("x", 1.5, 0.25)
    assert summary(output) == (True, False, 0, [])
    assert capfd.readouterr().err == (
        "Warning: Ignoring step for signal 'x' at 1.5s. Timestamp must be strictly increasing (last: 2s).\n")


def test_output_of_a_step_that_gave_nothing():
    output = Monitor(X_AND_Y, "DelayedQualitative").update("x", 1.0, 0.0)
    assert summary(output) == (False, False, 0, [])
    assert output.to_dict()["evaluations"] == [
        {"sync_step_signal": "x", "sync_step_timestamp": 0.0, "sync_step_value": 1.0, "outputs": []}]


@pytest.mark.parametrize("semantics, value, text", [
    ("DelayedQualitative", True, "true"),
    ("DelayedQuantitative", 0.25, "0.25"),
])
def test_one_verdict(semantics, value, text):
    output = Monitor(X, semantics).update("x", 0.75, 1.5)
    assert summary(output) == (False, True, 1, [(1.5, value)])
    assert type(output.verdicts()[0][1]) is type(value)
    assert str(output) == f"t=1.5s: {text}"
    assert repr(output) == (
        'MonitorOutput { input: Some(Step { signal: "x", value: 0.75, timestamp: 1.5s }), evaluations: '
        '[SyncStepResult { sync_step: Step { signal: "x", value: 0.75, timestamp: 1.5s }, outputs: '
        f'[Step {{ signal: "output", value: {text}, timestamp: 1.5s }}] }}] }}')
    assert output.to_dict() == {
        "input_signal": "x", "input_timestamp": 1.5, "input_value": 0.75,
        "evaluations": [{"sync_step_signal": "x", "sync_step_timestamp": 1.5, "sync_step_value": 0.75,
                         "outputs": [{"timestamp": 1.5, "value": value}]}]}


def test_to_dict_keys_are_in_order_and_initial_values_have_entries():
    output = Monitor(X_AND_Y, "DelayedQualitative", init_signals={"y": 1.0}).update("x", 1.0, 0.25)
    data = output.to_dict()
    assert list(data) == ["input_signal", "input_timestamp", "input_value", "evaluations"]
    assert [list(e) for e in data["evaluations"]] == [
        ["sync_step_signal", "sync_step_timestamp", "sync_step_value", "outputs"]] * 3
    assert [e["sync_step_signal"] for e in data["evaluations"]] == ["x", "y", "x"]
    assert [list(o) for e in data["evaluations"] for o in e["outputs"]] == [["timestamp", "value"]]
    # x is 0 at time 0 (zero-filled), so the conjunction is false there.
    assert output.verdicts() == [(0.0, False)]
    assert str(output) == "t=0ns: false"


def test_several_verdicts_in_time_order():
    monitor = Monitor(X, "DelayedQualitative")
    output = monitor.update_batch([("x", 1.0, 0.0), ("x", 0.0, 0.25), ("x", 2.0, 1.0)])
    assert output.verdicts() == [(0.0, True), (0.25, False), (1.0, True)]
    assert str(output) == "t=0ns: true\nt=250ms: false\nt=1s: true"


@pytest.mark.parametrize("old, new", ALIASES)
def test_old_names_are_the_same_methods_without_warning(old, new):
    outputs = [Monitor(X).update_batch([]), Monitor(X, "DelayedQualitative").update("x", 1.0, 0.0)]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for output in outputs:
            assert getattr(output, old)() == getattr(output, new)()
    assert getattr(wexla_python.MonitorOutput, old).__doc__ == f"Deprecated: use {new}() instead."
    assert getattr(wexla_python.MonitorOutput, old).__text_signature__ == "($self)"


def test_documentation():
    cls = wexla_python.MonitorOutput
    for name in ("to_dict", "has_verdicts", "total_raw_outputs", "is_pending", "verdicts"):
        assert getattr(cls, name).__text_signature__ == "($self)" and getattr(cls, name).__doc__ is None
    for name in ("signal", "timestamp", "value"):
        assert getattr(cls, f"input_{name}").__doc__ == (
            f"{name.capitalize()} of the last input step, or `None` for an empty batch."
            if name != "signal" else "Signal name of the last input step, or `None` for an empty batch.")


def test_members_take_no_arguments_and_properties_are_read_only():
    output = Monitor(X).update("x", 1.0, 0.0)
    with pytest.raises(TypeError):
        output.verdicts(1)
    with pytest.raises(AttributeError):
        output.input_value = 2.0
    with pytest.raises(TypeError):
        wexla_python.MonitorOutput()


def test_outputs_outlive_their_monitor_and_any_thread_reads_them():
    from conftest import run_in_thread
    output = Monitor(X, "DelayedQualitative").update("x", 1.0, 0.0)
    kind, verdicts = run_in_thread(output.verdicts)
    assert (kind, verdicts) == ("value", [(0.0, True)])
    assert run_in_thread(lambda: str(output)) == ("value", "t=0ns: true")


def test_outputs_come_from_the_interpreters_object_allocator():
    # tracemalloc sees every block of the interpreter's object allocator, and
    # finds the one of an object made while it traces.
    monitor = Monitor(X, "DelayedQualitative")
    held = monitor.update("x", 1.0, 0.0)  # the monitor keeps this one for reuse
    tracemalloc.start()
    try:
        outputs = [monitor.update("x", 1.0, float(t)) for t in range(1, 4)]
        tracebacks = [tracemalloc.get_object_traceback(output) for output in outputs]
    finally:
        tracemalloc.stop()
    assert all(traceback is not None for traceback in tracebacks)
    assert all(traceback[0].filename == __file__ for traceback in tracebacks)
    assert held.verdicts() == [(0.0, True)]


def test_a_dropped_result_is_refilled_in_place_and_a_held_one_is_not():
    monitor = Monitor(X, "DelayedQuantitative")
    first = monitor.update("x", 1.0, 0.0)
    address = id(first)
    del first
    second = monitor.update("x", 2.0, 1.0)
    assert id(second) == address and second.verdicts() == [(1.0, 1.5)]
    third = monitor.update("x", 0.0, 2.0)  # second is still held
    assert third is not second
    assert (second.verdicts(), third.verdicts()) == ([(1.0, 1.5)], [(2.0, -0.5)])


def test_many_outputs_alive_at_once_keep_their_own_values():
    monitor = Monitor(X, "DelayedQuantitative")
    count = 5000
    outputs = [monitor.update("x", float(t % 7), float(t)) for t in range(count)]
    assert len({id(output) for output in outputs}) == count
    assert all(output.verdicts() == [(float(t), t % 7 - 0.5)] for t, output in enumerate(outputs))
    # Half of them freed in no particular order, then as many made again:
    # every one alive reads its own values.
    kept = list(enumerate(outputs))
    random.Random(7).shuffle(kept)
    del outputs, kept[: count // 2]
    more = [monitor.update("x", 1.0, float(count + t)) for t in range(count)]
    assert all(o.verdicts() == [(float(count + t), 0.5)] for t, o in enumerate(more))
    assert all(o.verdicts() == [(float(t), t % 7 - 0.5)] for t, o in kept)


def test_outputs_are_freed_on_any_thread():
    from conftest import run_in_thread
    reported = []
    previous_hook = sys.unraisablehook
    sys.unraisablehook = reported.append
    try:
        # Made here, last reference dropped on other threads.
        monitor = Monitor(X, "DelayedQualitative")
        outputs = [monitor.update("x", 1.0, float(t)) for t in range(200)]
        box = [outputs]
        del outputs
        assert run_in_thread(lambda: len(box.pop())) == ("value", 200)
        # Made and read on other threads, at once, and dropped here.
        made = {}

        def make(k):
            own = Monitor(X, "DelayedQuantitative")
            made[k] = [own.update("x", float(k), float(t)) for t in range(100)]

        threads = [threading.Thread(target=make, args=(k,)) for k in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert {k: [o.verdicts() for o in v] for k, v in made.items()} == {
            k: [[(float(t), k - 0.5)] for t in range(100)] for k in range(4)}
        made.clear()
    finally:
        sys.unraisablehook = previous_hook
    assert reported == []
