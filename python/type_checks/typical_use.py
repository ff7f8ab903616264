"""A monitoring script as a user of wexla_python writes it. The type checker
must pass it in strict mode without a single report, and it runs as it stands:
every line here is one that both the stubs and the module accept."""

import math
from collections import OrderedDict
from collections.abc import Iterator
from typing import NamedTuple

import wexla_python as wx


class Sample(NamedTuple):
    signal: str
    value: float
    timestamp: float


class Point(NamedTuple):
    value: float
    timestamp: float


class Reading:
    """A number of the caller's own, converted as numpy's scalars are."""

    def __init__(self, tenths: int) -> None:
        self.tenths = tenths

    def __float__(self) -> float:
        return self.tenths / 10


class Tick:
    """A whole number of seconds, converted through __index__."""

    def __init__(self, seconds: int) -> None:
        self.seconds = seconds

    def __index__(self) -> int:
        return self.seconds


def describe(output: wx.MonitorOutput) -> list[str]:
    lines: list[str] = []
    for time, verdict in output.verdicts():
        if isinstance(verdict, tuple):
            lower, upper = verdict
            lines.append(f"t={time}: [{lower}, {upper}]")
        elif isinstance(verdict, bool):
            lines.append(f"t={time}: {'holds' if verdict else 'fails'}")
        else:
            lines.append(f"t={time}: {verdict:+.3f}")
    return lines


def samples(count: int) -> Iterator[tuple[str, float, float]]:
    for i in range(count):
        yield ("x", math.sin(i / 4), 10.0 + i * 0.25)


# Formulas from text and from the builders, with numbers of any kind.
safe = wx.parse_formula("G[0, 2](x < 1.5)")
built = wx.Formula.until(0, Tick(2), wx.Formula.gt("x", Reading(5)), wx.Formula.lt_var("y", "limit"))
either = wx.Formula.or_(safe, wx.Formula.not_(wx.Formula.true_()))
print(safe, repr(built), either)

limits = wx.Variables()
limits.set("limit", 2)
limits.set("margin", Reading(3))
previous_limit: float | None = limits.get("limit")
print(limits.names(), limits.contains("margin"), previous_limit, limits.remove("margin"))

# Initial values: a dict, a dict subclass, numbers of several kinds.
monitor = wx.Monitor(built, semantics="Rosi", variables=limits, init_signals={"x": 0, "y": Reading(1)})
quantitative = wx.Monitor(safe, "DelayedQuantitative", "Incremental", init_signals=OrderedDict([("x", 0.0)]))
starts: dict[str, int] = {"x": 1}
wx.Monitor(safe, init_signals=starts)
eager = wx.Monitor(either, semantics="EagerQualitative", signal_interpolation="Linear")

# One sample at a time, the value and time as float, int or number objects.
first = monitor.update("x", 1.0, 0.5)
second = monitor.update("y", Reading(15), Tick(1))
print(first.input_signal, first.input_timestamp, first.input_value, second.is_pending())
print("\n".join(describe(second)))

# Batches: an iterable of (signal, value, timestamp) tuples (named tuples too),
# a generator, or a dict of {signal: iterable of (value, timestamp)}.
batch = [Sample("x", 2.0, 1.5), ("y", 0.5, 1.75), ("x", Reading(4), Tick(2))]
for line in describe(monitor.update_batch(batch)):
    print(line)
quantitative.update_batch(samples(20))
steps: dict[str, list[tuple[float, float]]] = {"x": [(0.5, 20.0), (2.0, 21.0)]}
report = quantitative.update_batch(steps)
quantitative.update_batch({"x": ((1, 22), Point(2.5, 23.0), (Reading(7), 23.5))})
print(report.has_verdicts(), report.total_raw_outputs(), str(report))

# The raw outputs as plain data.
data = report.to_dict()
for evaluation in data["evaluations"]:
    for raw in evaluation["outputs"]:
        print(evaluation["sync_step_signal"], evaluation["sync_step_timestamp"], raw["timestamp"], raw["value"])
if data["input_timestamp"] is not None:
    print("last input at", data["input_timestamp"] + 0.0)

empty = eager.update_batch([])
print(empty.input_signal is None, empty.is_pending(), empty.verdicts() == [])

# The monitor's configuration.
signals: set[str] = monitor.get_signal_identifiers()
depth: float = quantitative.get_temporal_depth()
print(sorted(signals), depth, monitor.get_specification(), monitor.get_algorithm(), monitor.get_semantics(),
      quantitative.get_signal_interpolation(), monitor.get_variables().get("limit"), repr(monitor))
monitor.reset()
monitor.update("x", 0.0, 0.0)
