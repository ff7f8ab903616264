"""Updates that end part-way: an abort, an exception of the caller's own
objects, a Ctrl-C. The monitor is then as if the failed sample never came
(or, for a batch, as after the steps it took), never half-updated."""
import signal

import pytest

from wexla_python import Formula, Monitor, Variables, parse_formula

SEMANTICS = ["DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi"]


def verdicts_of(outputs):
    return [v for output in outputs for v in output.verdicts()]


@pytest.mark.parametrize("semantics", SEMANTICS)
def test_a_sample_lost_to_a_missing_variable_is_lost_for_every_node(fatal_error, semantics):
    formula = parse_formula("(y < 2) && !(y < $a)")
    variables = Variables()
    variables.set("a", 0.5)
    monitor = Monitor(formula, semantics, variables=variables)
    reference = Monitor(formula, semantics, variables=Variables())
    reference.get_variables().set("a", 0.5)
    got = [monitor.update("y", 1.96, 5.1)]
    expected = [reference.update("y", 1.96, 5.1)]
    variables.remove("a")
    with pytest.raises(fatal_error, match="^Variable 'a' not found in context$"):
        monitor.update("y", 0.0, 5.15)
    variables.set("a", 0.5)
    got.append(monitor.update("y", -1.0, 81.65))
    expected.append(reference.update("y", -1.0, 81.65))
    assert verdicts_of(got) == verdicts_of(expected)
    assert all(t != 5.15 for t, _ in verdicts_of(got))


def test_a_batch_that_aborts_keeps_the_steps_it_took_and_their_verdicts(fatal_error):
    # The window of the last step ends beyond the largest time.
    formula = Formula.eventually(0, 1e19, Formula.gt("x", 0.0))
    monitor = Monitor(formula, "EagerQualitative")
    steps = [("x", 1.0, float(t)) for t in range(6)] + [("x", 1.0, 9e18)]
    with pytest.raises(fatal_error, match="^overflow when adding durations") as raised:
        monitor.update_batch(steps)
    error = raised.value
    assert error.__notes__ == [
        "Monitor.update_batch stopped at step 7 of 7 (in time order): the verdicts of the 6 steps before it are "
        "in this exception's 'output' attribute; the steps after it were not fed"]
    reference = Monitor(formula, "EagerQualitative")
    assert error.output.to_dict() == reference.update_batch(steps[:6]).to_dict()
    assert error.output.input_timestamp == 5.0
    # The lost step's time stays the last one of x: the monitor goes on
    # from there, with the same abort for every window that does not fit.
    with pytest.raises(fatal_error, match="^overflow when adding durations$"):
        monitor.update("x", 1.0, 9.1e18)


class ConversionFails:
    def __float__(self):
        raise ArithmeticError("no number")


def failing_iterator(steps):
    yield from steps
    raise LookupError("the source broke")


@pytest.mark.parametrize("call, error", [
    (lambda m: m.update("x", ConversionFails(), 3.0), ArithmeticError),
    (lambda m: m.update("x", 1.0, ConversionFails()), ArithmeticError),
    (lambda m: m.update_batch([("x", 1.0, 3.0), ("x", ConversionFails(), 4.0)]), ArithmeticError),
    (lambda m: m.update_batch({"x": [(1.0, 3.0), (1.0, ConversionFails())]}), ArithmeticError),
    (lambda m: m.update_batch(failing_iterator([("x", 1.0, 3.0)])), LookupError),
])
def test_an_exception_of_the_callers_objects_leaves_the_monitor_untouched(call, error):
    formula = parse_formula("F[0, 1](x > 0.5)")
    monitor = Monitor(formula, "Rosi")
    reference = Monitor(formula, "Rosi")
    first = [("x", 1.0, 0.0), ("x", 0.0, 2.0)]
    assert monitor.update_batch(first).verdicts() == reference.update_batch(first).verdicts()
    with pytest.raises(error):
        call(monitor)
    rest = [("x", 1.0, 3.0), ("x", 0.0, 4.5), ("x", 0.0, 9.0)]
    assert monitor.update_batch(rest).verdicts() == reference.update_batch(rest).verdicts()


class InterruptsAfterConversion:
    """A number whose conversion, the call's last, sets a timer that raises
    KeyboardInterrupt (as a Ctrl-C does) a millisecond later, while the call
    is under way."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        signal.setitimer(signal.ITIMER_REAL, 0.001)
        return self.value


@pytest.fixture
def ctrl_c_timer():
    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    yield
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


def interrupted_batch(monitor, steps):
    signal_, value, timestamp = steps[-1]
    steps = steps[:-1] + [(signal_, value, InterruptsAfterConversion(timestamp))]
    with pytest.raises(KeyboardInterrupt) as raised:
        monitor.update_batch(steps)
    return raised.value


# Each batch runs for many milliseconds: the naive one evaluates windows of
# some 200 samples, each read by a scan of the history.
@pytest.mark.parametrize("algorithm, semantics, text, count", [
    ("Incremental", "Rosi", "G[0, 2](x > 0) || F[0, 1](y < 0)", 60_000),
    ("Incremental", "EagerQualitative", "G[0, 2](x > 0) || F[0, 1](y < 0)", 60_000),
    ("Naive", "DelayedQuantitative", "G[0, 50](x > 0) || F[0, 1](y < 0)", 2_000),
])
def test_ctrl_c_stops_a_batch_between_steps_with_nothing_lost(ctrl_c_timer, algorithm, semantics, text, count):
    formula = parse_formula(text)
    steps = [("x" if i % 2 else "y", float(i % 7 - 3), i * 0.25) for i in range(count)]
    monitor = Monitor(formula, semantics, algorithm)
    error = interrupted_batch(monitor, steps)
    note = error.__notes__[0]
    assert note.startswith("Monitor.update_batch was interrupted after ")
    taken = int(note.split("after ")[1].split(" of ")[0])
    assert 0 < taken < count
    assert f" of {count} steps (in time order)" in note

    # As after its first `taken` steps: the rest fed now give what one batch
    # of all the steps gives.
    whole = Monitor(formula, semantics, algorithm).update_batch(steps).to_dict()["evaluations"]
    rest = monitor.update_batch(steps[taken:]).to_dict()["evaluations"]
    assert error.output.to_dict()["evaluations"] + rest == whole
    assert error.output.input_timestamp == steps[taken - 1][2]


def test_ctrl_c_inside_a_long_naive_evaluation_leaves_the_sample_untaken(ctrl_c_timer, capfd):
    # The verdict folds a window of 4,000 samples, reading each of them by a
    # scan of the history: some 16 million steps looked at for one update.
    formula = parse_formula("G[0, 1000](x > -10)")
    history = [("x", 1.0, i * 0.25) for i in range(4_001)]
    monitor = Monitor(formula, "DelayedQualitative", "Naive")
    reference = Monitor(formula, "DelayedQualitative", "Naive")
    monitor.update_batch(history)
    reference.update_batch(history)
    with pytest.raises(KeyboardInterrupt):
        monitor.update("x", 1.0, InterruptsAfterConversion(1000.25))
    # Not taken: the same sample goes in again without a warning.
    assert monitor.update("x", 1.0, 1000.25).verdicts() == reference.update("x", 1.0, 1000.25).verdicts() == [
        (0.25, True)]
    assert "Warning" not in capfd.readouterr().err
