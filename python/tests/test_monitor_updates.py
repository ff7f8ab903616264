"""Feeding a Monitor: update, update_batch, reset, the accessors, the text
slots and the thread binding."""

import collections
import warnings

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import wexla_python
from wexla_python import Formula, Monitor

from conftest import run_in_thread

X = Formula.gt("x", 0.5)
G5 = Formula.always(0, 5, X)
BATCH_MESSAGE = ("Batch must be a dict of {signal: [(value, timestamp), ..]} or an iterable of "
                 "(signal, value, timestamp) tuples")
ITEM_MESSAGE = "Each step must be a tuple of (signal, value, timestamp)"
DICT_ITEM_MESSAGE = "Each step must be a (value, timestamp)"


def fed(output):
    """The synchronised steps an output reports, as (signal, timestamp, value)."""
    return [(e["sync_step_signal"], e["sync_step_timestamp"], e["sync_step_value"])
            for e in output.to_dict()["evaluations"]]


def input_of(output):
    return output.input_signal, output.input_timestamp, output.input_value


def duration_text(seconds):
    """A time of a whole number of microseconds as the intake's warning
    writes it: in the largest of s, ms, µs in which it is at least 1."""
    micros = round(seconds * 1e6)
    if micros == 0:
        return "0ns"
    for unit, size in (("s", 1_000_000), ("ms", 1_000), ("µs", 1)):
        if micros >= size:
            whole, part = divmod(micros, size)
            fraction = f"{part:0{len(str(size)) - 1}d}".rstrip("0") if size > 1 else ""
            return f"{whole}.{fraction}{unit}" if fraction else f"{whole}{unit}"
    raise AssertionError(seconds)


def ignored_step_line(signal, timestamp, last):
    return (f"Warning: Ignoring step for signal '{signal}' at {duration_text(timestamp)}. "
            f"Timestamp must be strictly increasing (last: {duration_text(last)}).\n")


def ignored_step_lines(steps, zero_filled=()):
    """The warning lines of the steps, fed in this order, that the intake
    ignores: those not later than the last accepted time of their signal. The
    zero_filled signals start at 0.0 from time 0, taken at the first step
    later than 0 unless a step of their own at 0 came first."""
    last = {}
    pending = set(zero_filled)
    lines = []
    for signal, _, timestamp in steps:
        if signal in last and timestamp <= last[signal]:
            lines.append(ignored_step_line(signal, timestamp, last[signal]))
            continue
        if timestamp != 0:
            last.update(dict.fromkeys(pending, 0.0))
            pending.clear()
        pending.discard(signal)
        last[signal] = timestamp
    return lines


@pytest.mark.parametrize("seconds, text", [
    (0.0, "0ns"), (0.25, "250ms"), (1.0, "1s"), (1.5, "1.5s"), (2.0, "2s"), (10.25, "10.25s"), (0.0005, "500µs")])
def test_duration_text_of_the_warning_helper(seconds, text):
    assert duration_text(seconds) == text


def test_the_warning_helper_reads_what_the_intake_writes(capfd):
    # Two signals, so both start at 0.0 from time 0: the first step later
    # than 0 takes b's start, and b at 0 is then ignored.
    steps = [("a", 1.0, 0.0), ("a", 1.0, 0.0), ("a", 1.0, 0.5), ("b", 1.0, 0.0), ("b", 1.0, 1.25),
             ("a", 1.0, 0.25), ("b", 1.0, 1.25)]
    monitor = Monitor(Formula.and_(Formula.gt("a", 0.0), Formula.gt("b", 0.0)), "DelayedQualitative")
    for step in steps:
        monitor.update(*step)
    expected = ignored_step_lines(steps, zero_filled="ab")
    assert len(expected) == 4
    assert capfd.readouterr().err == "".join(expected)


# ---- update -------------------------------------------------------------------


def test_update_returns_its_input_and_ignores_a_repeated_time(capfd):
    monitor = Monitor(X)
    first = monitor.update("x", 1.0, 0.0)
    assert input_of(first) == ("x", 0.0, 1.0) and fed(first) == [("x", 0.0, 1.0)]
    second = monitor.update("x", 2.0, 0.0)
    assert input_of(second) == ("x", 0.0, 2.0) and second.is_pending()
    assert capfd.readouterr().err == (
        "Warning: Ignoring step for signal 'x' at 0ns. Timestamp must be strictly increasing (last: 0ns).\n")


def test_update_converts_numbers_and_keywords():
    class Number:
        def __float__(self):
            return 0.75

    monitor = Monitor(X)
    output = monitor.update(timestamp=1, value=Number(), signal="x")
    assert input_of(output) == ("x", 1.0, 0.75)
    assert monitor.update("x", True, -0.0 + 2).input_value == 1.0


@pytest.mark.parametrize("args, message", [
    ((1, 1.0, 0.0), "argument 'signal': 'int' object is not an instance of 'str'"),
    (("x", "1", 0.0), "argument 'value': must be real number, not str"),
    (("x", 1.0, None), "argument 'timestamp': must be real number, not NoneType"),
])
def test_update_argument_errors(args, message):
    with pytest.raises(TypeError) as caught:
        Monitor(X).update(*args)
    assert str(caught.value) == message


def test_update_argument_matching():
    with pytest.raises(TypeError, match=r"^Monitor.update\(\) got an unexpected keyword argument 'x'$"):
        Monitor(X).update("x", 1.0, 0.0, x=1)


def test_minus_zero_is_time_zero():
    assert Monitor(X).update("x", 1.0, -0.0).input_timestamp == 0.0


@pytest.mark.parametrize("timestamp, message", [
    (-1.0, "cannot convert float seconds to Duration: value is negative"),
    (float("nan"), "cannot convert float seconds to Duration: value is either too big or NaN"),
    (float("inf"), "cannot convert float seconds to Duration: value is either too big or NaN"),
    (2.0 ** 64, "cannot convert float seconds to Duration: value is either too big or NaN"),
])
def test_a_time_that_is_no_duration_aborts_and_changes_nothing(fatal_error, timestamp, message):
    monitor = Monitor(X)
    with pytest.raises(fatal_error) as caught:
        monitor.update("x", 1.0, timestamp)
    assert str(caught.value) == message
    # Nothing reached the engine: time 0 is still new for x.
    assert fed(monitor.update("x", 1.0, 0.0)) == [("x", 0.0, 1.0)]


def test_the_signal_cache_is_by_content(capfd):
    # Equal texts in different str objects (and a str subclass) are one signal.
    class Name(str):
        pass

    monitor = Monitor(X)
    monitor.update("x", 1.0, 0.0)
    built = "".join(["x"])
    assert monitor.update(built, 1.0, 0.0).is_pending()
    assert monitor.update(Name("x"), 1.0, 0.0).is_pending()
    assert not monitor.update(Name("x"), 1.0, 1.0).is_pending()
    assert capfd.readouterr().err == ignored_step_line("x", 0.0, 0.0) * 2


def test_a_signal_the_formula_does_not_read_is_accepted():
    monitor = Monitor(X, "DelayedQualitative")
    output = monitor.update("y", 1.0, 0.0)
    assert fed(output) == [("y", 0.0, 1.0)] and output.verdicts() == []


# ---- update_batch ---------------------------------------------------------------


def test_dict_batch_is_fed_in_time_order():
    monitor = Monitor(Formula.and_(Formula.gt("x", 0.0), Formula.gt("y", 0.0)))
    output = monitor.update_batch({"x": [(1.0, 0.0), (2.0, 1.0)], "y": [(3.0, 0.5)]})
    assert fed(output) == [("x", 0.0, 1.0), ("y", 0.0, 0.0), ("y", 0.5, 3.0), ("x", 1.0, 2.0)]
    assert input_of(output) == ("x", 1.0, 2.0)


def test_equal_times_keep_their_collection_order():
    monitor = Monitor(Formula.or_(Formula.gt("a", 0.0), Formula.gt("b", 0.0)))
    output = monitor.update_batch([("a", 1.0, 1.0), ("b", 2.0, 1.0)])
    assert [s for s, _, _ in fed(output)][-2:] == ["a", "b"]
    assert input_of(output) == ("b", 1.0, 2.0)


def test_iterable_batch_accepts_tuples_subclasses_and_generators():
    Sample = collections.namedtuple("Sample", "signal value timestamp")
    monitor = Monitor(X)
    output = monitor.update_batch(iter([Sample("x", 1.0, 2.0), ("x", 0.0, 1.0)]))
    assert fed(output) == [("x", 1.0, 0.0), ("x", 2.0, 1.0)]


@pytest.mark.parametrize("batch", [[], (), {}, {"x": [], "y": ()}, iter([])])
def test_empty_batches(batch):
    output = Monitor(X).update_batch(batch)
    assert input_of(output) == (None, None, None)
    assert output.is_pending() and output.to_dict()["evaluations"] == []


@pytest.mark.parametrize("batch, error, message", [
    (5, ValueError, BATCH_MESSAGE),
    (None, ValueError, BATCH_MESSAGE),
    ("ab", ValueError, ITEM_MESSAGE),
    ([("x", 1.0)], ValueError, ITEM_MESSAGE),
    ([["x", 1.0, 0.0]], ValueError, ITEM_MESSAGE),
    ([("x", 1.0, 0.0, 1)], ValueError, ITEM_MESSAGE),
    ([(1, 1.0, 0.0)], TypeError, "'int' object is not an instance of 'str'"),
    ([("x", "v", 0.0)], TypeError, "must be real number, not str"),
    ({1: [(1.0, 0.0)]}, ValueError, "Signal names must be strings"),
    ({"x": 5}, TypeError, "'int' object is not iterable"),
    ({"x": [(1.0,)]}, ValueError, DICT_ITEM_MESSAGE),
    ({"x": "ab"}, ValueError, DICT_ITEM_MESSAGE),
    ({"x": [(1.0, "t")]}, TypeError, "must be real number, not str"),
])
def test_malformed_batches(batch, error, message):
    with pytest.raises(error) as caught:
        Monitor(X).update_batch(batch)
    assert type(caught.value) is error
    assert str(caught.value) == message


def test_an_iterator_error_passes_unchanged():
    def steps():
        yield ("x", 1.0, 0.0)
        raise KeyError("broken")

    with pytest.raises(KeyError, match="broken"):
        Monitor(X).update_batch(steps())


@pytest.mark.parametrize("batch", [
    [("x", 1.0, 0.0), ("x", 1.0, 1.0), ("x", 1.0)],
    [("x", 1.0, 0.0), ("x", 1.0, 1.0), (1, 1.0, 2.0)],
    {"x": [(1.0, 0.0), (1.0, 1.0)], 2: [(1.0, 0.0)]},
    {"x": [(1.0, 0.0), (1.0, 1.0), (1.0, "late")]},
])
def test_a_malformed_batch_leaves_the_monitor_untouched(batch, capfd):
    touched, fresh = Monitor(G5), Monitor(G5)
    with pytest.raises((ValueError, TypeError)):
        touched.update_batch(batch)
    stream = [("x", 1.0, 0.0), ("x", 0.25, 3.0), ("x", 1.0, 6.0)]
    assert [touched.update(*s).to_dict() for s in stream] == [fresh.update(*s).to_dict() for s in stream]
    assert capfd.readouterr().err == ""  # the batch's times were never seen


def test_a_refused_time_in_a_batch_aborts_before_anything_is_fed(fatal_error, capfd):
    monitor = Monitor(X)
    with pytest.raises(fatal_error, match="value is negative"):
        monitor.update_batch([("x", 1.0, 0.0), ("x", 1.0, -2.0)])
    assert fed(monitor.update("x", 1.0, 0.0)) == [("x", 0.0, 1.0)]
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("form", ["tuples", "dict"])
def test_a_list_emptied_while_read_keeps_the_item_being_read(form):
    # The value's __float__ drops the list's reference to the item whose
    # timestamp (an object of its own, freed with the item) is read next; the
    # list then ends where it was emptied.
    items = []

    class Emptying:
        def __float__(self):
            items.clear()
            return 2.0

    class Seconds:
        def __float__(self):
            return 1001.0

    if form == "tuples":
        items += [("x", Emptying(), Seconds()), ("x", 3.0, 2000.0)]
        batch = items
    else:
        items += [(Emptying(), Seconds()), (3.0, 2000.0)]
        batch = {"x": items}
    output = Monitor(X).update_batch(batch)
    assert input_of(output) == ("x", 1001.0, 2.0)


def test_a_dict_subclass_is_read_through_its_storage():
    class Odd(dict):
        def items(self):
            return [("y", [(9.0, 9.0)])]

        def __iter__(self):
            return iter(["y"])

    output = Monitor(X).update_batch(Odd(x=[(1.0, 0.0)]))
    assert fed(output) == [("x", 0.0, 1.0)]


def test_a_dict_changed_while_read_aborts(fatal_error):
    batch = {}

    def values():
        batch["z"] = [(1.0, 5.0)]
        yield (1.0, 0.0)

    batch["x"] = values()
    with pytest.raises(fatal_error, match="dictionary changed size during iteration"):
        Monitor(X).update_batch(batch)


def test_an_ignored_last_step_is_still_the_input(capfd):
    monitor = Monitor(X)
    monitor.update("x", 1.0, 3.0)
    output = monitor.update_batch([("x", 2.0, 1.0), ("x", 5.0, 2.0)])
    assert input_of(output) == ("x", 2.0, 5.0) and output.is_pending()
    assert capfd.readouterr().err.count("Warning: Ignoring step for signal 'x'") == 2


def test_batch_and_single_updates_give_the_same_entries():
    formula = Formula.until(0, 2, Formula.gt("x", 0.0), Formula.gt("y", 0.0))
    def at(t):
        return [("x", (t % 3) - 0.5, float(t)), ("y", (t % 4) - 1.5, float(t))]

    one_by_one = Monitor(formula, "DelayedQualitative")
    singles = [e for t in range(12) for s in at(t) for e in one_by_one.update(*s).to_dict()["evaluations"]]
    # Latest first; within one time x before y, which the stable sort keeps.
    batch = [s for t in reversed(range(12)) for s in at(t)]
    batched = Monitor(formula, "DelayedQualitative").update_batch(batch)
    assert batched.to_dict()["evaluations"] == singles


def test_a_batch_after_one_of_many_outputs_per_step_is_fed():
    # y lags behind x: its one sample releases the verdicts of every x sample
    # but the first, 2**17 - 1 outputs for a batch of one step. At that rate
    # the next batch's 2**15 steps would need room for 2**32 outputs and
    # more, which no output can hold; they give a few, as single updates do.
    formula = Formula.and_(Formula.gt("x", 0.0), Formula.gt("y", 0.0))
    lagging = 2 ** 17
    later = [("x", -1.0, float(lagging + 1 + k)) for k in range(2 ** 15)] + [("y", 1.0, lagging + 5.0)]
    batched, single = (Monitor(formula, "DelayedQualitative") for _ in range(2))
    for monitor in (batched, single):
        monitor.update_batch([("x", 1.0, float(t)) for t in range(lagging)])
        assert monitor.update_batch([("y", 1.0, float(lagging))]).total_raw_outputs() == lagging - 1
    expected = [v for s in later for v in single.update(*s).verdicts()]
    assert batched.update_batch(later).verdicts() == expected
    assert len(expected) == 6


@pytest.mark.parametrize("semantics", ["DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi"])
def test_results_read_the_same_whether_kept_or_dropped_at_once(semantics):
    # A dropped result's object is refilled by the next update; a kept one
    # must never change. Initial values make the first update's result larger.
    formula = Formula.until(0, 2, Formula.gt("x", 0.0), Formula.gt("y", 0.0))
    stream = [("x" if t % 3 else "y", (t % 5) - 2.0, t / 2) for t in range(40)]

    def read(output):
        return output.to_dict(), str(output), repr(output), output.verdicts()

    kept_monitor = Monitor(formula, semantics, init_signals={"x": 1.0})
    kept = [kept_monitor.update(*s) for s in stream]
    dropped_monitor = Monitor(formula, semantics, init_signals={"x": 1.0})
    dropped = [read(dropped_monitor.update(*s)) for s in stream]
    assert [read(output) for output in kept] == dropped
    # Kept every other time: each kept result stays as it was made.
    mixed_monitor = Monitor(formula, semantics, init_signals={"x": 1.0})
    mixed = [(i, mixed_monitor.update(*s)) if i % 2 else (i, read(mixed_monitor.update(*s)))
             for i, s in enumerate(stream)]
    assert [read(r) if i % 2 else r for i, r in mixed] == dropped


# Samples of three signals on a coarse grid of times, so that equal times meet
# within a signal (the later one is ignored) and across signals (ties the
# order of collection decides). Enough of them that a batch of a few
# ascending runs is merged run by run rather than sorted.
SIGNAL_TIMES = st.lists(st.tuples(st.sampled_from("abc"), st.sampled_from([-1.0, 0.5, 2.0]),
                                  st.integers(0, 40).map(lambda t: t / 4)), min_size=48, max_size=160)
ABC = Formula.until(0, 1, Formula.or_(Formula.gt("a", 0.0), Formula.gt("b", 0.0)), Formula.gt("c", 1.0))


def in_stable_order(samples):
    """The samples as a stable sort by time orders them, in a list that the
    monitor takes as it is."""
    return sorted(samples, key=lambda sample: sample[2])


# capfd is read at the start and the end of each example, so that each reads
# its own warnings only.
@settings(max_examples=100, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(samples=SIGNAL_TIMES, semantics=st.sampled_from(["DelayedQualitative", "Rosi"]))
def test_batches_in_any_order_give_the_stable_sort(samples, semantics, capfd):
    capfd.readouterr()
    # Each signal's samples in time order: as a dict of interleaving lists and
    # as their concatenation, a few ascending runs (both merged), and the
    # samples as drawn (sorted).
    by_signal = {}
    for signal, value, timestamp in in_stable_order(samples):
        by_signal.setdefault(signal, []).append((value, timestamp))
    concatenated = [(signal, value, timestamp) for signal, items in by_signal.items() for value, timestamp in items]
    expected = Monitor(ABC, semantics).update_batch(in_stable_order(concatenated)).to_dict()
    assert Monitor(ABC, semantics).update_batch(by_signal).to_dict() == expected
    assert Monitor(ABC, semantics).update_batch(concatenated).to_dict() == expected
    assert (Monitor(ABC, semantics).update_batch(samples).to_dict()
            == Monitor(ABC, semantics).update_batch(in_stable_order(samples)).to_dict())
    # Every fifth sample in time order, five times over: up to five ascending
    # runs, merged once there are enough samples.
    ordered = in_stable_order(samples)
    runs = [sample for k in range(5) for sample in ordered[k::5]]
    assert (Monitor(ABC, semantics).update_batch(runs).to_dict()
            == Monitor(ABC, semantics).update_batch(in_stable_order(runs)).to_dict())
    # Every batch above goes in as one of these orders; equal times of one
    # signal are ignored after the first, and so is a signal's step at 0 once
    # a later time took its start of 0.0.
    fed_orders = [in_stable_order(concatenated)] * 3 + [in_stable_order(samples)] * 2 + [in_stable_order(runs)] * 2
    assert capfd.readouterr().err == "".join(line for order in fed_orders
                                             for line in ignored_step_lines(order, zero_filled="abc"))


# ---- reset --------------------------------------------------------------------


def test_reset_replays_the_same_outputs(capfd):
    monitor = Monitor(G5, "DelayedQualitative")
    stream = [("x", float(t % 3), float(t)) for t in range(15)]
    first = [monitor.update(*s).to_dict() for s in stream]
    before = (monitor.get_semantics(), monitor.get_algorithm(), monitor.get_signal_interpolation())
    assert monitor.reset() is None
    assert [monitor.update(*s).to_dict() for s in stream] == first
    assert (monitor.get_semantics(), monitor.get_algorithm(), monitor.get_signal_interpolation()) == before
    assert capfd.readouterr().err == ""


def test_reset_rearms_the_initial_values():
    monitor = Monitor(Formula.or_(Formula.gt("x", 0.0), Formula.gt("y", 0.0)), init_signals={"y": 2.0})
    assert fed(monitor.update("x", 1.0, 1.0))[:2] == [("x", 0.0, 0.0), ("y", 0.0, 2.0)]
    monitor.reset()
    assert fed(monitor.update("x", 1.0, 0.5)) == [("x", 0.0, 0.0), ("y", 0.0, 2.0), ("x", 0.5, 1.0)]


def test_reset_takes_no_arguments():
    with pytest.raises(TypeError):
        Monitor(X).reset(1)


# ---- accessors and texts ----------------------------------------------------------


def test_accessors():
    formula = Formula.implies(Formula.gt("x", 0.0), Formula.eventually(0.5, 2, Formula.lt_var("y", "v")))
    monitor = Monitor(formula, "DelayedQualitative")
    assert monitor.get_specification() == "(¬(x > 0)) v (F[0.5, 2](y < $v))"
    assert monitor.get_temporal_depth() == 2.0
    assert monitor.get_signal_identifiers() == {"x", "y"}
    assert monitor.get_signal_identifiers() is not monitor.get_signal_identifiers()
    assert Monitor(X).get_temporal_depth() == 0.0
    assert Monitor(G5).get_temporal_depth() == 5.0
    assert Monitor(G5, algorithm="Naive").get_specification() == "G[0, 5](x > 0.5)"
    assert (Monitor(Formula.implies(X, X), algorithm="Naive").get_specification()
            == "(x > 0.5) → (x > 0.5)")


def test_get_synchronization_strategy_warns_on_every_call():
    with pytest.warns(DeprecationWarning):
        monitor = Monitor(X, "DelayedQualitative", synchronization="None")
    for _ in range(2):
        with pytest.warns(DeprecationWarning) as record:
            assert monitor.get_synchronization_strategy() == "ZeroOrderHold"
        assert [str(w.message) for w in record] == [
            "get_synchronization_strategy() is deprecated; use get_signal_interpolation()"]
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning):
            monitor.get_synchronization_strategy()


def test_get_variables_shares_the_context():
    monitor = Monitor(Formula.gt_var("x", "v"))
    a, b = monitor.get_variables(), monitor.get_variables()
    assert a is not b
    a.set("v", 1.0)
    assert b.get("v") == 1.0
    assert monitor.update("x", 3.0, 0.0).verdicts() == [(0.0, 2.0)]
    b.set("v", 4.0)
    assert monitor.update("x", 3.0, 1.0).verdicts() == [(1.0, -1.0)]


def test_a_missing_variable_aborts_the_update(fatal_error):
    monitor = Monitor(Formula.gt_var("x", "v"))
    with pytest.raises(fatal_error, match="^Variable 'v' not found in context$"):
        monitor.update("x", 1.0, 0.0)


# Delays of 1e19 + 1e19 s do not fit: a node that asks for them aborts.
OVERFLOWING_DELAYS = Formula.eventually(1e19, 0, Formula.eventually(1e19, 0, Formula.gt("x", 0)))


# The Eager And asks at every update. The Rosi Until asks once both children
# have reported; a sample it aborts on is lost for the whole tree, so until a
# sample of y goes through, x alone does not make it ask.
@pytest.mark.parametrize("formula, semantics, aborts", [
    (Formula.and_(OVERFLOWING_DELAYS, Formula.gt("y", 0)), "EagerQualitative", [True, True, True]),
    (Formula.until(2, 1, OVERFLOWING_DELAYS, Formula.gt("y", 0)), "Rosi", [True, False, True]),
])
def test_a_child_whose_delays_overflow_aborts_every_update(fatal_error, formula, semantics, aborts):
    monitor = Monitor(formula, semantics)
    if semantics == "Rosi":
        monitor.update("x", 1.0, 0.0)
    for (signal, t), aborted in zip([("y", 0.0), ("x", 1.0), ("y", 1.0)], aborts):
        if aborted:
            with pytest.raises(fatal_error, match="^overflow when adding durations$"):
                monitor.update(signal, 1.0, t)
        else:
            assert monitor.update(signal, 1.0, t).verdicts() == []


def test_configuration_text():
    monitor = Monitor(wexla_python.parse_formula("G[0, 5](x > 0.5)"))
    base = ("STL Monitor Configuration:\n"
            "  Specification: G[0, 5](x > 0.5)\n"
            "  Algorithm: Incremental\n"
            "  Semantics: DelayedQuantitative\n"
            "  Signal interpolation: ZeroOrderHold\n"
            "  Temporal Depth: 5s\n")
    assert str(monitor) == base
    monitor.get_variables().set("limit", 2.0)
    assert str(monitor) == base + "  Variables:\n    $limit = 2\n"
    monitor.get_variables().remove("limit")
    assert str(monitor) == base


def test_method_signatures():
    signatures = {
        "update": "($self, signal, value, timestamp)",
        "update_batch": "($self, steps)",
        "reset": "($self)",
        "get_signal_identifiers": "($self)",
        "get_variables": "($self)",
        "get_specification": "($self)",
        "get_algorithm": "($self)",
        "get_semantics": "($self)",
        "get_synchronization_strategy": "($self)",
        "get_signal_interpolation": "($self)",
        "get_temporal_depth": "($self)",
    }
    for name, signature in signatures.items():
        assert getattr(Monitor, name).__text_signature__ == signature
        documented = name in ("reset", "get_synchronization_strategy")
        assert (getattr(Monitor, name).__doc__ is not None) == documented, name
    assert "Example:" in Monitor.reset.__doc__


# ---- borrows and threads ------------------------------------------------------------


def test_reentrant_calls_are_refused():
    monitor = Monitor(X)
    seen = []

    class Reentrant:
        def __float__(self):
            for call in (lambda: monitor.update("x", 1.0, 5.0), monitor.get_semantics, lambda: str(monitor)):
                try:
                    call()
                except RuntimeError as error:
                    seen.append(str(error))
            return 1.0

    monitor.update("x", Reentrant(), 0.0)
    monitor.update_batch([("x", Reentrant(), 1.0)])
    assert seen == ["Already borrowed", "Already mutably borrowed", "Already mutably borrowed"] * 2
    # The inner calls changed nothing: time 5 is still new.
    assert not monitor.update("x", 1.0, 5.0).is_pending()


def test_a_monitor_is_bound_to_its_thread(fatal_error):
    monitor = Monitor(X)
    for call in (lambda: monitor.update("x", 1.0, 0.0), monitor.reset, lambda: repr(monitor),
                 lambda: str(monitor), monitor.get_temporal_depth, lambda: monitor.update_batch([])):
        kind, error = run_in_thread(call)
        assert kind == "raised" and type(error) is fatal_error
        assert "wexla_python::Monitor is unsendable, but sent to another thread" in str(error)
        assert not isinstance(error, Exception)
    assert fed(monitor.update("x", 1.0, 0.0)) == [("x", 0.0, 1.0)]


def test_a_monitor_dropped_on_another_thread_is_reported(monkeypatch):
    import sys
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda report: reports.append(report))
    holder = [Monitor(X)]
    kind, _ = run_in_thread(lambda: holder.clear())
    assert kind == "value"
    assert len(reports) == 1 and type(reports[0].exc_value) is RuntimeError
    assert str(reports[0].exc_value) == "wexla_python::Monitor is unsendable, but is being dropped on another thread"
