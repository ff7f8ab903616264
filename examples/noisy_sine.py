"""Monitor a noisy sine wave against a threshold under each semantics.

The property: "for the next half second, x stays below the limit", where the
limit is a variable that the monitor reads at every step. Run it with
`make demo`.
"""

import math
import random

import wexla_python as wx

# x(t) = sin(t) plus a little noise, sampled every 0.1 s for 20 s.
random.seed(7)
samples = [(i / 10, math.sin(i / 10) + random.gauss(0.0, 0.05)) for i in range(201)]

variables = wx.Variables()
variables.set("limit", 0.9)
formula = wx.parse_formula("G[0, 0.5](x < $limit)")
print(f"Formula: {formula}   with limit = {variables.get('limit')}")
print(f"Signal:  x = sin(t) + noise, {len(samples)} samples from t=0 to t={samples[-1][0]:g} s")


def runs_of(flags):
    """The [first, last] times of each run of True in a {time: bool} map."""
    runs, start, previous = [], None, None
    for t in sorted(flags):
        if flags[t] and start is None:
            start = t
        if not flags[t] and start is not None:
            runs.append((start, previous))
            start = None
        previous = t
    if start is not None:
        runs.append((start, previous))
    return ", ".join(f"[{a:.1f}, {b:.1f}]" for a, b in runs) or "none"


def show(value):
    """A verdict for printing: a truth value, a robustness, or an interval."""
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, float):
        return f"{value:.3f}"
    return "({:.3f}, {:.3f})".format(*value)


for semantics in ["DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi"]:
    print(f"\n{semantics}")
    try:
        monitor = wx.Monitor(formula, semantics=semantics, variables=variables)
    except ValueError as error:
        print(f"  not available: {error}")
        continue

    verdicts, raw = {}, 0
    for t, x in samples:
        output = monitor.update("x", x, t)
        raw += output.total_raw_outputs()
        verdicts.update(output.verdicts())  # a later verdict for a time replaces an earlier one

    first = sorted(verdicts.items())[:3]
    print("  first verdicts: " + ", ".join(f"t={t:.1f}: {show(v)}" for t, v in first))
    values = list(verdicts.values())
    if isinstance(values[0], bool):
        print(f"  {len(values)} verdicts, the property holds at {sum(values) / len(values):.0%} of them")
        print(f"  violated at times {runs_of({t: not v for t, v in verdicts.items()})}")
    elif isinstance(values[0], float):
        worst = min(verdicts, key=verdicts.get)
        print(f"  {len(values)} verdicts, robustness from {min(values):.3f} (at t={worst:.1f}) to {max(values):.3f}")
        print(f"  violated at times {runs_of({t: r < 0 for t, r in verdicts.items()})}")
    else:
        exact = sum(1 for lo, hi in values if lo == hi)
        print(f"  {len(values)} times, {raw} intervals reported as they narrowed; {exact} settled to one value")

# The same stream as one batch gives the same verdicts in one output.
monitor = wx.Monitor(formula, semantics="DelayedQualitative", variables=variables)
batch = monitor.update_batch({"x": [(x, t) for t, x in samples]})
print(f"\nOne batch of {len(samples)} samples: {len(batch.verdicts())} verdicts; the last: "
      f"{batch.verdicts()[-1]}")
