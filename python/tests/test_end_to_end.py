"""The library end to end: formulas monitored under each semantics on small
streams whose verdicts were worked out by hand from the operators' rules,
and cross-checks between independent routes on generated streams."""

import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from wexla_python import Formula, Monitor

T, F = True, False


def gt(signal, value):
    return Formula.gt(signal, value)


def lt(signal, value):
    return Formula.lt(signal, value)


def run(formula, semantics, stream, algorithm="Incremental", **options):
    """The verdicts of each update, one list per sample of the stream."""
    monitor = Monitor(formula, semantics, algorithm, **options)
    return [monitor.update(signal, value, timestamp).verdicts() for signal, value, timestamp in stream]


def quantitative(expected):
    return expected


def qualitative(expected):
    """The same verdicts as truth values (no robustness in them is zero)."""
    return [[(t, v > 0) for t, v in step] for step in expected]


# ---- hand-checked streams -----------------------------------------------------------

# F[0, 2](x > 0) over one signal. Evaluation times are the samples' times and
# those shifted back by the interval's bounds, so 4 is never one; a verdict
# comes once the window's end is reached. Naive evaluates only at the time of
# each sample minus the depth.
EVENTUALLY = Formula.eventually(0, 2, gt("x", 0.0))
EVENTUALLY_STREAM = [("x", 1.0, 0.0), ("x", -1.0, 1.0), ("x", -1.0, 2.0), ("x", 1.0, 3.0), ("x", -1.0, 5.0)]
EVENTUALLY_INCREMENTAL = [[], [], [(0.0, 1.0)], [(1.0, 1.0)], [(2.0, 1.0), (3.0, 1.0)]]
EVENTUALLY_NAIVE = [[], [], [(0.0, 1.0)], [(1.0, 1.0)], [(3.0, 1.0)]]

# G[0, 2](x > 0): the minimum of x over [t, t + 2].
ALWAYS = Formula.always(0, 2, gt("x", 0.0))
ALWAYS_STREAM = [("x", v, float(t)) for t, v in enumerate([2.0, 1.0, 3.0, -1.0, 4.0])]
ALWAYS_EXPECTED = [[], [], [(0.0, 1.0)], [(1.0, -1.0)], [(2.0, -1.0)]]

# (x > 0) ∧ (y < 1) with both signals starting at 0 (zero-filled initial
# values, released at time 0 by the first sample). The conjunction answers a
# time once both operands have reported up to it; naive needs both signals
# sampled at exactly the time it evaluates.
CONJUNCTION = Formula.and_(gt("x", 0.0), lt("y", 1.0))
CONJUNCTION_STREAM = [("x", 1.0, 1.0), ("y", 2.0, 2.0), ("x", -1.0, 3.0)]
CONJUNCTION_INCREMENTAL_Q = [[(0.0, 0.0)], [(1.0, 1.0)], [(2.0, -1.0)]]
CONJUNCTION_INCREMENTAL_B = [[(0.0, F)], [(1.0, T)], [(2.0, F)]]  # x > 0 is false at x = 0
CONJUNCTION_NAIVE_Q = [[(0.0, 0.0)], [], []]
CONJUNCTION_NAIVE_B = [[(0.0, F)], [], []]

# (x > 0) U[0, 2] (y > 0), both signals sampled every second, x first:
#   x:  1    1    1   -1    1
#   y: -1  0.5 -0.5  -1    2
# t=0: y holds at 1 with x true on [0, 1] -> 0.5; t=1 likewise -> 0.5;
# t=2: y is positive only at 4, but x fails at 3 -> max(-0.5, -1, -1) = -0.5.
UNTIL = Formula.until(0, 2, gt("x", 0.0), gt("y", 0.0))
UNTIL_STREAM = [(s, v, float(t)) for t, (x, y) in enumerate([(1.0, -1.0), (1.0, 0.5), (1.0, -0.5), (-1.0, -1.0),
                                                             (1.0, 2.0)])
                for s, v in (("x", x), ("y", y))]
UNTIL_EXPECTED = [[], [], [], [], [], [(0.0, 0.5)], [], [(1.0, 0.5)], [], [(2.0, -0.5)]]


@pytest.mark.parametrize("formula, stream, algorithm, expected", [
    (EVENTUALLY, EVENTUALLY_STREAM, "Incremental", EVENTUALLY_INCREMENTAL),
    (EVENTUALLY, EVENTUALLY_STREAM, "Naive", EVENTUALLY_NAIVE),
    (ALWAYS, ALWAYS_STREAM, "Incremental", ALWAYS_EXPECTED),
    (ALWAYS, ALWAYS_STREAM, "Naive", ALWAYS_EXPECTED),
    (CONJUNCTION, CONJUNCTION_STREAM, "Incremental", CONJUNCTION_INCREMENTAL_Q),
    (CONJUNCTION, CONJUNCTION_STREAM, "Naive", CONJUNCTION_NAIVE_Q),
    (UNTIL, UNTIL_STREAM, "Incremental", UNTIL_EXPECTED),
    (UNTIL, UNTIL_STREAM, "Naive", UNTIL_EXPECTED),
], ids=["eventually", "eventually-naive", "always", "always-naive", "and", "and-naive", "until", "until-naive"])
def test_delayed_quantitative(formula, stream, algorithm, expected):
    assert run(formula, "DelayedQuantitative", stream, algorithm) == expected


@pytest.mark.parametrize("formula, stream, algorithm, expected", [
    (EVENTUALLY, EVENTUALLY_STREAM, "Incremental", qualitative(EVENTUALLY_INCREMENTAL)),
    (EVENTUALLY, EVENTUALLY_STREAM, "Naive", qualitative(EVENTUALLY_NAIVE)),
    (ALWAYS, ALWAYS_STREAM, "Incremental", qualitative(ALWAYS_EXPECTED)),
    (ALWAYS, ALWAYS_STREAM, "Naive", qualitative(ALWAYS_EXPECTED)),
    (CONJUNCTION, CONJUNCTION_STREAM, "Incremental", CONJUNCTION_INCREMENTAL_B),
    (CONJUNCTION, CONJUNCTION_STREAM, "Naive", CONJUNCTION_NAIVE_B),
    (UNTIL, UNTIL_STREAM, "Incremental", qualitative(UNTIL_EXPECTED)),
    (UNTIL, UNTIL_STREAM, "Naive", qualitative(UNTIL_EXPECTED)),
], ids=["eventually", "eventually-naive", "always", "always-naive", "and", "and-naive", "until", "until-naive"])
def test_delayed_qualitative(formula, stream, algorithm, expected):
    assert run(formula, "DelayedQualitative", stream, algorithm) == expected


# x > 0 under linear interpolation: besides each sample's own verdict, the
# first instant of a new truth value between two samples (the crossing itself
# on a fall, one nanosecond after it on a rise or after a sample exactly at
# the threshold).
LINEAR_STREAM = [("x", -1.0, 0.0), ("x", 1.0, 2.0), ("x", -1.0, 4.0), ("x", 0.0, 6.0), ("x", 5.0, 8.0)]
LINEAR_EXPECTED = [[(0.0, F)], [(1 + 1e-9, T), (2.0, T)], [(3.0, F), (4.0, F)], [(6.0, F)], [(6 + 1e-9, T), (8.0, T)]]


def test_linear_interpolation():
    assert run(gt("x", 0.0), "DelayedQualitative", LINEAR_STREAM, signal_interpolation="Linear") == LINEAR_EXPECTED


def test_linear_interpolation_eager():
    assert run(gt("x", 0.0), "EagerQualitative", LINEAR_STREAM, signal_interpolation="Linear") == LINEAR_EXPECTED


# Eager: G[0, 2](x > 0) fails as soon as x is false inside the window, for
# every pending time that window covers.
def test_eager_always():
    stream = [("x", 1.0, 0.0), ("x", -1.0, 1.0)]
    assert run(ALWAYS, "EagerQualitative", stream) == [[], [(0.0, F), (1.0, F)]]


# Eager (x > 0) ∧ (y > 0): a false left operand decides times that the right
# one has not reached, as far as the left's unbroken run of falses goes; the
# delayed monitor gives the same verdicts later.
EAGER_AND_STREAM = [("x", 1.0, 0.0), ("y", 1.0, 0.0), ("x", -1.0, 1.0), ("x", -1.0, 2.0), ("y", 1.0, 1.0),
                    ("y", 1.0, 3.0)]
AND = Formula.and_(gt("x", 0.0), gt("y", 0.0))


def test_delayed_and_on_the_eager_stream():
    assert run(AND, "DelayedQualitative", EAGER_AND_STREAM) == [[], [(0.0, T)], [], [], [(1.0, F)], [(2.0, F)]]


def test_eager_and():
    assert run(AND, "EagerQualitative", EAGER_AND_STREAM) == [[], [(0.0, T)], [], [], [(1.0, F), (2.0, F)], []]


# Eager (x > 0) U[0, 5] (y > 0): phi fails at 2 while psi is known only up to
# 0 and then 1. With psi false at 1, nothing is decided until psi reaches the
# failure (at 3): then 0, 1 and 2 are false at once, long before their
# windows are complete. With psi true at 1, 0 and 1 are true at once and 2
# (phi false there) waits for psi to reach it.
UNTIL = Formula.until(0, 5, gt("x", 0.0), gt("y", 0.0))


@pytest.mark.parametrize("stream, expected", [
    ([("x", 1.0, 0.0), ("y", -1.0, 0.0), ("x", -1.0, 2.0), ("y", -1.0, 1.0), ("y", -1.0, 3.0)],
     [[], [], [], [], [(0.0, F), (1.0, F), (2.0, F)]]),
    ([("x", 1.0, 0.0), ("y", -1.0, 0.0), ("x", -1.0, 2.0), ("y", 1.0, 1.0)],
     [[], [], [], [(0.0, T), (1.0, T)]]),
])
def test_eager_until(stream, expected):
    assert run(UNTIL, "EagerQualitative", stream) == expected
    assert all(verdicts == [] for verdicts in run(UNTIL, "DelayedQualitative", stream))


# Rosi (x > 0) ∧ (y > 0): every call returns each cached time up to where
# both operands have reported, again and again; the second update feeds the
# released initial value of y and its own sample, each returning time 0.
ROSI_AND_STREAM = [("x", 1.0, 0.0), ("y", 2.0, 1.0), ("x", -1.0, 2.0), ("y", 3.0, 3.0)]


def test_delayed_and_on_the_rosi_stream():
    assert run(AND, "DelayedQuantitative", ROSI_AND_STREAM) == [[], [(0.0, 0.0)], [(1.0, 1.0)], [(2.0, -1.0)]]


def test_rosi_and():
    monitor = Monitor(AND, "Rosi")
    outputs = [monitor.update(*sample) for sample in ROSI_AND_STREAM]
    assert [o.verdicts() for o in outputs] == [
        [], [(0.0, (0.0, 0.0))], [(0.0, (0.0, 0.0)), (1.0, (1.0, 1.0))], [(1.0, (1.0, 1.0)), (2.0, (-1.0, -1.0))]]
    assert [o.total_raw_outputs() for o in outputs] == [0, 2, 2, 2]
    assert "  Semantics: RobustnessInterval\n" in str(monitor)
    assert monitor.get_semantics() == "Rosi"


# Rosi over one signal and over two: F[0, 2](x > 0) keeps its lower bound
# while the window is open and settles once the window's end has arrived;
# G[0, 2] keeps its upper bound instead. (x > 0) U[0, 1] (y > 0) waits for a
# sample of y, raises the upper bound of an open window to what phi still
# allows, and settles 0 s once both operands have reached its window's end.
INF = math.inf
ROSI_CASES = [
    (EVENTUALLY, EVENTUALLY_STREAM[:3],
     [[(0.0, (1.0, INF))],
      [(0.0, (1.0, INF)), (1.0, (-1.0, INF))],
      [(0.0, (1.0, 1.0)), (1.0, (-1.0, INF)), (2.0, (-1.0, INF))]]),
    (Formula.always(0, 2, gt("x", 0.0)), EVENTUALLY_STREAM[:3],
     [[(0.0, (-INF, 1.0))],
      [(0.0, (-INF, -1.0)), (1.0, (-INF, -1.0))],
      [(0.0, (-1.0, -1.0)), (1.0, (-INF, -1.0)), (2.0, (-INF, -1.0))]]),
    (Formula.until(0, 1, gt("x", 0.0), gt("y", 0.0)),
     [("x", 1.0, 0.0), ("y", -1.0, 0.0), ("x", 1.0, 1.0), ("y", 2.0, 1.0)],
     [[], [(0.0, (-1.0, 1.0))], [(0.0, (-1.0, 1.0)), (1.0, (-INF, 1.0))], [(0.0, (1.0, 1.0)), (1.0, (1.0, 1.0))]]),
]


@pytest.mark.parametrize("formula, stream, expected", ROSI_CASES)
def test_rosi_temporal(formula, stream, expected):
    assert run(formula, "Rosi", stream) == expected


# ---- cross-checks on generated streams ------------------------------------------------

# Formulas over x and y with integer interval bounds. Every signal is sampled
# at every whole second from 0, so each window starts at a sample and the
# naive algorithm, which reads samples only, sees what the operator tree sees.
FORMULAS = [
    Formula.always(0, 2, gt("x", 0.0)),
    Formula.eventually(1, 3, lt("x", 0.5)),
    Formula.always(0, 1, Formula.eventually(0, 2, gt("x", 0.0))),
    Formula.not_(Formula.eventually(0, 2, gt("x", 0.5))),
    Formula.and_(gt("x", 0.0), Formula.eventually(0, 1, lt("y", 0.5))),
    Formula.implies(gt("x", 0.5), Formula.always(1, 2, gt("y", 0.0))),
    Formula.until(0, 2, gt("x", 0.0), gt("y", 0.5)),
    Formula.until(1, 3, lt("y", 1.5), Formula.or_(gt("x", 1.5), lt("y", 0.0))),
]
# No value equals a threshold, so no robustness is zero.
VALUES = st.sampled_from([-1.0, -0.25, 0.25, 0.75, 1.25, 2.0])
STREAMS = st.lists(st.tuples(VALUES, VALUES), min_size=1, max_size=12)


def samples(pairs):
    return [(s, v, float(t)) for t, (x, y) in enumerate(pairs) for s, v in (("x", x), ("y", y))]


def verdicts(formula, semantics, stream, algorithm="Incremental"):
    """{time: value} over the whole stream, the last output for a time winning."""
    monitor = Monitor(formula, semantics, algorithm)
    found = {}
    for sample in stream:
        found.update(monitor.update(*sample).verdicts())
    return found


def agree_on_common_times(a, b):
    common = a.keys() & b.keys()
    return {t: a[t] for t in common} == {t: b[t] for t in common}


cross_check = settings(max_examples=60, deadline=None)


@cross_check
@given(formula=st.sampled_from(FORMULAS), pairs=STREAMS)
def test_truth_is_the_sign_of_robustness(formula, pairs):
    stream = samples(pairs)
    for algorithm in ("Incremental", "Naive"):
        robustness = verdicts(formula, "DelayedQuantitative", stream, algorithm)
        truth = verdicts(formula, "DelayedQualitative", stream, algorithm)
        assert agree_on_common_times(truth, {t: r > 0 for t, r in robustness.items()})
        assert all(r != 0 and not math.isnan(r) for r in robustness.values())


@cross_check
@given(formula=st.sampled_from(FORMULAS), pairs=STREAMS)
def test_naive_and_incremental_agree(formula, pairs):
    stream = samples(pairs)
    for semantics in ("DelayedQuantitative", "DelayedQualitative"):
        incremental = verdicts(formula, semantics, stream)
        naive = verdicts(formula, semantics, stream, "Naive")
        assert agree_on_common_times(incremental, naive)
        # Naive answers only times whose window has been seen whole; so has
        # the operator tree by then.
        assert naive.keys() <= incremental.keys()


@cross_check
@given(formula=st.sampled_from(FORMULAS), pairs=STREAMS)
def test_batch_gives_what_single_updates_give(formula, pairs):
    stream = samples(pairs)
    monitor = Monitor(formula, "DelayedQuantitative")
    single = [e for s in stream for e in monitor.update(*s).to_dict()["evaluations"]]
    assert Monitor(formula, "DelayedQuantitative").update_batch(stream).to_dict()["evaluations"] == single


@cross_check
@given(formula=st.sampled_from(FORMULAS), pairs=STREAMS)
def test_eager_verdicts_are_the_delayed_ones(formula, pairs):
    stream = samples(pairs)
    assert agree_on_common_times(verdicts(formula, "EagerQualitative", stream),
                                 verdicts(formula, "DelayedQualitative", stream))


@cross_check
@given(formula=st.sampled_from(FORMULAS), pairs=STREAMS)
def test_rosi_intervals_hold_the_robustness(formula, pairs):
    stream = samples(pairs)
    intervals = verdicts(formula, "Rosi", stream)
    robustness = verdicts(formula, "DelayedQuantitative", stream)
    for t in intervals.keys() & robustness.keys():
        lower, upper = intervals[t]
        assert lower <= robustness[t] <= upper
