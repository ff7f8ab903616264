"""Monitor a noisy sine wave against a threshold under each semantics.

The property: "for the next half second, x stays below the limit", where the
limit is a variable that the monitor reads at every step. The script prints,
for each semantics, what its verdicts say and why they come when they come.
Run it with `make demo`, which also draws the picture:

    python noisy_sine.py [--picture PATH]

With --picture it draws the signal and, under it, where each semantics says
the property holds, fails or is not decided yet (this needs matplotlib; the
text is printed without it).
"""

import argparse
import math
import random
import textwrap

import wexla_python as wx

SEMANTICS = ["DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi"]
WINDOW = 0.5
LIMIT = 0.9
FOLLOWED = 13.5  # the time whose Rosi interval is followed sample by sample

parser = argparse.ArgumentParser(description="Monitor a noisy sine wave under each semantics.")
parser.add_argument("--picture", metavar="PATH", help="also draw the picture into this PNG file")
arguments = parser.parse_args()

# x(t) = sin(t) plus a little noise, sampled every 0.1 s for 20 s.
random.seed(7)
samples = [(i / 10, math.sin(i / 10) + random.gauss(0.0, 0.05)) for i in range(201)]
end = samples[-1][0]
# the times whose windows reach past the last sample
beyond = [t for t, _ in samples if t + WINDOW > end + 1e-9]


def runs_of(times):
    """The [first, last] of each run of consecutive sample times in a sorted list."""
    runs = []
    for t in times:
        if runs and math.isclose(t - runs[-1][1], 0.1):
            runs[-1][1] = t
        else:
            runs.append([t, t])
    return ", ".join(f"[{a:.1f}, {b:.1f}]" for a, b in runs) or "none"


def show(value):
    """A verdict for printing: a truth value, a robustness, or an interval."""
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, float):
        return f"{value:.3f}"
    return "({:.3f}, {:.3f})".format(*value)


def verdict_state(value):
    """True where a verdict says the property holds, False where it fails, None
    where it does not say yet (a Rosi interval that still contains 0)."""
    if isinstance(value, bool):
        return value
    if isinstance(value, float):
        return value >= 0
    lower, upper = value
    return True if lower > 0 else False if upper < 0 else None


def explain(text, prefix="Why: ", indent="  "):
    """Prints a paragraph of explanation, wrapped and indented."""
    print(textwrap.fill(prefix + text, width=100, initial_indent=indent, subsequent_indent=indent))


def monitor_stream(semantics):
    """Feeds the samples one by one. Returns {time: [(arrival, verdict), ...]}:
    every verdict reported for each time, with the time of the sample whose
    update reported it; None when the semantics cannot be built."""
    try:
        monitor = wx.Monitor(formula, semantics=semantics, variables=variables)
    except ValueError as error:
        print(f"  not available: {error}")
        return None
    reports = {}
    for t, x in samples:
        # verdicts() keeps the last value reported for each time in this update
        for judged, value in monitor.update("x", x, t).verdicts():
            reports.setdefault(judged, []).append((t, value))
    return reports


variables = wx.Variables()
variables.set("limit", LIMIT)
formula = wx.parse_formula(f"G[0, {WINDOW:g}](x < $limit)")
print(f"Formula: {formula}   with limit = {variables.get('limit')}")
print(f"Signal:  x = sin(t) + noise, {len(samples)} samples from t=0 to t={end:g} s")
reached = [t for t, x in samples if x >= LIMIT]
print(f"  x reaches the limit at the samples of {runs_of(reached)}")
explain(f"The verdict for time t judges the window [t, t+{WINDOW:g}]: it fails when x reaches the limit "
        f"anywhere in it, so each violation starts {WINDOW:g} s before x reaches the limit (the window looks "
        "ahead) and ends with the last sample at the limit.", prefix="")

reports = {}
for semantics in SEMANTICS:
    print(f"\n{semantics}")
    found = monitor_stream(semantics)
    if found is None:
        continue
    reports[semantics] = found
    final = {t: values[-1][1] for t, values in sorted(found.items())}
    first = list(final.items())[:3]
    print("  first verdicts: " + ", ".join(f"t={t:.1f}: {show(v)}" for t, v in first))
    values = list(final.values())
    failing = [t for t, v in final.items() if verdict_state(v) is False]
    # when each time was first decided: the sample whose update first gave it
    # a verdict that says holds or fails; how long after the time that was
    decided = {t: next((a for a, v in r if verdict_state(v) is not None), None) for t, r in found.items()}
    waits = {t: round(decided[t] - t, 9) for t in decided if decided[t] is not None}
    early = [t for t in failing if waits[t] < WINDOW]

    if semantics == "DelayedQualitative":
        print(f"  {len(values)} verdicts, the property holds at {sum(values) / len(values):.0%} of them")
        print(f"  violated at times {runs_of(failing)}")
        missing = [t for t, _ in samples if t not in final]
        explain(f"a verdict for t waits for the sample at t+{WINDOW:g} that completes its window, so each came "
                f"{max(waits.values()):g} s late, and the last {len(missing)} times ({runs_of(missing)}), whose "
                "windows reach past the stream, get none.")
    elif semantics == "EagerQualitative":
        at_once = sum(1 for t in early if waits[t] == 0)
        tail = [t for t in early if t in beyond]
        true_waits = {waits[t] for t, v in final.items() if v}
        print(f"  {len(values)} verdicts, the property holds at {sum(values) / len(values):.0%} of them")
        print(f"  violated at times {runs_of(failing)}")
        explain(f"a sample at the limit decides False at once for every time whose window holds it: {len(early)} "
                f"of the {len(failing)} False verdicts came before their window was complete ({at_once} of them "
                f"at once), {len(tail)} for the last times (x = {samples[-1][1]:.3f} at t={end:g}), hence "
                f"{len(values)} verdicts. True still waits {'/'.join(f'{w:g}' for w in sorted(true_waits))} s "
                "for the whole window.")
    elif semantics == "DelayedQuantitative":
        worst = min(final, key=final.get)
        print(f"  {len(values)} verdicts, robustness from {min(values):.3f} (at t={worst:.1f}) to {max(values):.3f}")
        print(f"  violated at times {runs_of(failing)}")
        qualitative = reports.get("DelayedQualitative", {})
        agree = sum(1 for t in final if t in qualitative and qualitative[t][-1][1] == (final[t] >= 0))
        explain("the robustness is limit - x at the worst sample of the window: positive holds, negative "
                f"fails (the sign of DelayedQualitative's verdict at {agree} of {len(final)} times), as late.")
    else:
        raw = sum(len(r) for r in found.values())
        settled = [t for t, (lo, hi) in final.items() if lo == hi]
        unsettled = [t for t in final if t not in settled]
        quantitative = reports.get("DelayedQuantitative", {})
        agree = sum(1 for t in settled if t in quantitative and quantitative[t][-1][1] == final[t][0])
        eager = reports.get("EagerQualitative", {})
        same = sum(1 for t in failing if t in eager and eager[t][0][0] == decided[t])
        print(f"  {len(values)} times, {raw} intervals reported as they narrowed; {len(settled)} settled to one value")
        explain("each time gets at once an interval (lower, upper) that holds its robustness: upper is the "
                "smallest limit - x seen in the window so far, lower is -inf until the window is complete (a "
                "sample still to come could be any higher), then "
                f"both are the robustness (DelayedQuantitative's at {agree} of {len(settled)}). upper < 0 already "
                f"proves a violation: {len(early)} were known early, each failing time at the same sample as its "
                f"EagerQualitative False ({same} of {len(failing)}). The interval of t={FOLLOWED:.1f} after each sample:")
        steps = "; ".join(f"{arrival:.1f} s: {show(v)}" for arrival, v in found[FOLLOWED])
        explain(steps, prefix="", indent="    ")
        if unsettled:
            bounds = sorted({show(final[t]) for t in unsettled})
            known = "known to fail, their robustness not yet known" if all(
                final[t][1] < 0 for t in unsettled) else "not decided"
            explain(f"The last {len(unsettled)} times end at {', '.join(bounds)}: {known}.", prefix="")

# The same stream as one batch gives the same verdicts in one output.
monitor = wx.Monitor(formula, semantics="DelayedQualitative", variables=variables)
batch = monitor.update_batch({"x": [(x, t) for t, x in samples]})
print(f"\nOne batch of {len(samples)} samples: {len(batch.verdicts())} verdicts; the last: "
      f"{batch.verdicts()[-1]}")


def draw(path):
    """Draws the signal, one band per semantics and the Rosi bounds into path (PNG)."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch

    times = [t for t, _ in samples]
    xs = [x for _, x in samples]
    colours = {True: "#4caf50", False: "#e53935", "early": "#8e0000", None: "#bdbdbd"}

    figure = plt.figure(figsize=(12, 8), dpi=100)
    grid = figure.add_gridspec(3, 2, width_ratios=[3.3, 1], height_ratios=[2.4, 1.7, 2.2],
                               hspace=0.35, wspace=0.22)
    signal = figure.add_subplot(grid[0, 0])
    bands = figure.add_subplot(grid[1, 0], sharex=signal)
    bounds = figure.add_subplot(grid[2, 0], sharex=signal)
    key = figure.add_subplot(grid[0, 1])
    followed = figure.add_subplot(grid[1:, 1])
    figure.suptitle(f"{formula} with limit = {LIMIT:g}: x = sin(t) + noise, one sample every 0.1 s",
                    fontsize=13)

    # The signal and the limit.
    signal.plot(times, xs, color="#1565c0", linewidth=1.2, marker=".", markersize=3, label="x")
    signal.axhline(LIMIT, color="#e53935", linestyle="--", linewidth=1.2, label=f"limit = {LIMIT:g}")
    for t in reached:
        signal.axvspan(t - 0.05, t + 0.05, color="#ffcdd2", linewidth=0)
    first_fail = min(t for t, v in reports["DelayedQualitative"].items() if v[-1][1] is False)
    signal.annotate("", xy=(first_fail + WINDOW, -0.55), xytext=(first_fail, -0.55),
                    arrowprops={"arrowstyle": "|-|", "color": "black", "shrinkA": 0, "shrinkB": 0})
    signal.text(first_fail + WINDOW + 0.2, -0.55,
                f"the window of t={first_fail:.1f} reaches the limit at {first_fail + WINDOW:.1f}:\n"
                f"t={first_fail:.1f} is the first violation", va="center", fontsize=8,
                bbox={"facecolor": "white", "edgecolor": "none", "alpha": 0.8})
    signal.set_ylabel("x")
    signal.set_ylim(-1.35, 1.35)
    signal.legend(loc="lower right", fontsize=8, ncol=2)
    signal.set_title("Signal (shaded: samples at or above the limit)", fontsize=10, loc="left")

    # One band per semantics: the last verdict given for each time.
    for row, semantics in enumerate(reversed([s for s in SEMANTICS if s in reports])):
        found = reports[semantics]
        for t in times:
            if t not in found:
                colour = colours[None]
            else:
                state = verdict_state(found[t][-1][1])
                decided = next((a for a, v in found[t] if verdict_state(v) is not None), None)
                early = state is False and decided is not None and decided < t + WINDOW - 1e-9
                colour = colours["early" if early else state]
            bands.barh(row, 0.1, left=t - 0.05, height=0.7, color=colour, linewidth=0)
    names = [s for s in SEMANTICS if s in reports]
    bands.set_yticks(range(len(names)), list(reversed(names)), fontsize=8)
    bands.set_title("Verdict for each time t at the end of the stream", fontsize=10, loc="left")
    bands.tick_params(axis="x", labelbottom=False)
    signal.tick_params(axis="x", labelbottom=False)

    # Rosi: the bounds first reported for each time, and where they ended.
    rosi = reports.get("Rosi", {})
    if rosi:
        first_upper = [rosi[t][0][1][1] for t in times]
        final_upper = [rosi[t][-1][1][1] for t in times]
        settled = [(t, rosi[t][-1][1][0]) for t in times if rosi[t][-1][1][0] == rosi[t][-1][1][1]]
        bounds.fill_between(times, final_upper, first_upper, step="mid", color="#ffe082",
                            label="narrowed as samples arrive")
        bounds.step(times, first_upper, where="mid", color="#ef6c00", linewidth=1,
                    label="upper bound first reported: limit - x(t)")
        bounds.step([t for t, _ in settled], [r for _, r in settled], where="mid", color="black",
                    linewidth=1.2, label="settled: lower = upper")
        bounds.axhline(0, color="grey", linewidth=0.8)
        bounds.set_ylim(-0.5, 2.7)
        bounds.legend(loc="upper center", fontsize=8, ncol=3, frameon=False)
        bounds.set_title("Rosi intervals (lower, upper): lower is -inf until the window is complete",
                         fontsize=10, loc="left")
    bounds.set_xlabel("time t (s)")
    bounds.set_ylabel("robustness")
    bounds.set_xlim(-0.2, end + 0.2)

    # The key to the bands.
    key.axis("off")
    key.legend(handles=[Patch(color=colours[True], label="holds"),
                        Patch(color=colours[False], label="fails"),
                        Patch(color=colours["early"], label="fails, known before\nthe window was complete"),
                        Patch(color=colours[None], label="not decided (window\nreaches past the stream)")],
               loc="center", fontsize=9, title="Bands", frameon=False)

    # One Rosi interval narrowing, sample by sample.
    if FOLLOWED in rosi:
        history = rosi[FOLLOWED]
        # the last interval is drawn a little past its sample, the lower bound
        # -inf at the foot of the axes
        arrivals = [a for a, _ in history] + [history[-1][0] + 0.05]
        uppers = [v[1] for _, v in history] + [history[-1][1][1]]
        floor = -0.35
        lowers = [v[0] if math.isfinite(v[0]) else floor for _, v in history] + [history[-1][1][0]]
        followed.fill_between(arrivals, lowers, uppers, step="post", color="#ffe082", alpha=0.8)
        followed.step(arrivals, uppers, where="post", color="#ef6c00", marker="o", markersize=4, label="upper")
        followed.step(arrivals, lowers, where="post", color="#1565c0", marker="o", markersize=4, label="lower")
        for a, v in history:
            if not math.isfinite(v[0]):
                followed.annotate("-inf", xy=(a, floor), xytext=(a, floor - 0.07), ha="center", fontsize=7,
                                  color="#1565c0")
        followed.axhline(0, color="grey", linewidth=0.8)
        crossing = next((a for a, v in history if v[1] < 0), None)
        if crossing is not None:
            followed.annotate("upper < 0:\nknown to fail", xy=(crossing, 0), xytext=(crossing + 0.02, 0.05),
                              fontsize=8, ha="left", arrowprops={"arrowstyle": "->"})
        followed.set_ylim(floor - 0.12, max(uppers) + 0.1)
        followed.set_xlabel("arrival time of the sample (s)")
        followed.set_title(f"Rosi interval for t={FOLLOWED:g}\nas the samples of [{FOLLOWED:g}, "
                           f"{FOLLOWED + WINDOW:g}] arrive", fontsize=10)
        followed.legend(loc="upper right", fontsize=8)

    figure.savefig(path, dpi=100)
    plt.close(figure)


if arguments.picture:
    try:
        draw(arguments.picture)
    except ImportError as error:
        print(f"\nPicture skipped: matplotlib is not available ({error})")
    else:
        print(f"\nPicture: {arguments.picture}")
