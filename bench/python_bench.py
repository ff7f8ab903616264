"""Throughput of Monitor.update and Monitor.update_batch from Python, against
the interpreter's own call rate, and the memory a large batch needs.

The floor row is a loop of the same shape as the update loop (a zip over the
same three lists, one call with three arguments per sample) that calls the
builtin min(v, 0.5, 1.0): what CPython itself spends per call of a builtin.
Each rate is printed with its ratio to that floor, measured in the same run.

Formulas:
  G[0, 10](x > 0.5)                      one signal, 1 kHz
  G[0, 10](x > 0.5 && y < 1)             two signals in turn, 1 kHz overall
  (x > 0) U[0, 5] (y > 0.5 && z < 1)     three signals in turn, 1 kHz overall,
                                         over a tenth of the samples

Columns: `update` one call per sample; `batch/10k` update_batch over lists
of 10,000 (signal, value, timestamp) tuples; `dict/10k` the same samples as
{signal: [(value, timestamp), ...]} dicts (for the Until formula three lists
whose times interleave, so they are merged); `one batch` one update_batch of
all samples, and `1:10k` its time per sample over that of batch/10k.

Memory: the peak RSS growth of one update_batch of all samples, per sample,
with its output still held, each measured in a fresh interpreter. It counts
the batch's transient state and the returned output, not the input list.

Rosi returns an interval for every pending time at every update, so its work
per sample grows with the samples per window: its table runs G[0, 10](x > 0.5)
at 10 and 100 samples per window over fewer samples (`--rosi-samples`).

Each figure is the median of `--repeats` runs; the runs of one row alternate
between its columns. The inputs are made before the clock starts. Run by
`make bench-python`.
"""

import argparse
import gc
import math
import os
import re
import statistics
import subprocess
import sys
import time

import wexla_python as wx

SEMANTICS = ["DelayedQualitative", "EagerQualitative", "DelayedQuantitative"]
# Each formula with its signals and the share of `--samples` it runs over
# (the Until formula costs far more per sample).
FORMULAS = {
    "G[0, 10](x > 0.5)": (["x"], 1),
    "G[0, 10](x > 0.5 && y < 1)": (["x", "y"], 1),
    "(x > 0) U[0, 5] (y > 0.5 && z < 1)": (["x", "y", "z"], 10),
}
ROSI_FORMULA = "G[0, 10](x > 0.5)"
ROSI_WINDOW_SAMPLES = [10, 100]
STEP = 0.001  # seconds between two samples
CHUNK = 10_000  # samples per call of the chunked batches


def make_samples(signals, count, step=STEP):
    names = [signals[i % len(signals)] for i in range(count)]
    values = [math.sin(i * 0.0007) + 0.3 * math.sin(i * 0.013) for i in range(count)]
    times = [i * step for i in range(count)]
    return names, values, times


def as_dict(batch):
    grouped = {}
    for name, value, timestamp in batch:
        grouped.setdefault(name, []).append((value, timestamp))
    return grouped


def feed_floor(names, values, times):
    call = min
    for name, value, timestamp in zip(names, values, times):
        call(value, 0.5, 1.0)


def feed_update(monitor, names, values, times):
    update = monitor.update
    for name, value, timestamp in zip(names, values, times):
        update(name, value, timestamp)


def feed_chunks(monitor, chunks):
    update_batch = monitor.update_batch
    for chunk in chunks:
        update_batch(chunk)


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def median_seconds(runs, repeats):
    """Median time of each run, the runs alternating within every repeat."""
    seconds = [[] for _ in runs]
    for _ in range(repeats):
        for i, run in enumerate(runs):
            gc.collect()
            seconds[i].append(run())
    return [statistics.median(s) for s in seconds]


def rate_text(rate):
    return f"{rate / 1e6:.2f} M" if rate >= 1e5 else f"{rate / 1e3:.1f} k"


def pin_to_one_processor():
    """Keeps the run on the processor it started on, and returns its number.
    This machine's processors can run at different speeds, and a rate
    measured on one against a floor measured on another would be off."""
    with open("/proc/self/stat") as stat:
        processor = int(stat.read().rsplit(")", 1)[1].split()[36])
    os.sched_setaffinity(0, {processor})
    return processor


def load_text():
    return "load " + ", ".join(f"{x:.2f}" for x in os.getloadavg())


def memory_probe(formula_text, semantics, form, count):
    """Bytes of peak RSS growth per sample of one update_batch of `count`
    samples (run in a fresh interpreter)."""
    names, values, times = make_samples(FORMULAS[formula_text][0], count)
    batch = list(zip(names, values, times))
    del names, values, times
    if form == "dict":
        batch = as_dict(batch)
    monitor = wx.Monitor(wx.parse_formula(formula_text), semantics=semantics)
    gc.collect()
    status = "/proc/self/status"
    # Resetting the peak makes the growth that of the call alone.
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")
    before = int(re.search(r"VmRSS:\s+(\d+)", open(status).read()).group(1))
    output = monitor.update_batch(batch)
    peak = int(re.search(r"VmHWM:\s+(\d+)", open(status).read()).group(1))
    assert output.input_timestamp is not None
    return (peak - before) * 1024 / count


def measured_memory(formula_text, semantics, form, count):
    result = subprocess.run(
        [sys.executable, __file__, "--memory-probe", formula_text, semantics, form, str(count)],
        capture_output=True, text=True, check=True)
    return float(result.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, default=1_000_000)
    parser.add_argument("--rosi-samples", type=int, default=50_000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--memory-probe", nargs=4, metavar=("FORMULA", "SEMANTICS", "FORM", "COUNT"))
    args = parser.parse_args()
    if args.memory_probe:
        formula_text, semantics, form, count = args.memory_probe
        print(memory_probe(formula_text, semantics, form, int(count)))
        return
    count = args.samples
    processor = pin_to_one_processor()

    print(f"wexla_python {wx.__version__}: {count:,} samples per run, median of {args.repeats}, "
          f"on processor {processor}; {load_text()}")
    print()
    header = (f"{'formula':<36} {'semantics':<20} {'update':>9} {'/floor':>6} {'batch/10k':>10} {'/floor':>6} "
              f"{'dict/10k':>9} {'/floor':>6} {'one batch':>9} {'1:10k':>6}")
    print(header)
    for text, (signals, share) in FORMULAS.items():
        formula = wx.parse_formula(text)
        count = args.samples // share
        names, values, times = make_samples(signals, count)
        batch = list(zip(names, values, times))
        chunks = [batch[i:i + CHUNK] for i in range(0, count, CHUNK)]
        dict_chunks = [as_dict(chunk) for chunk in chunks]
        for semantics in SEMANTICS:
            def make_monitor():
                return wx.Monitor(formula, semantics=semantics)

            def run(feed):
                def one():
                    monitor = make_monitor()
                    return timed(lambda: feed(monitor))
                return one

            floor, update, batch10k, dict10k, batch1m = median_seconds([
                lambda: timed(lambda: feed_floor(names, values, times)),
                run(lambda m: feed_update(m, names, values, times)),
                run(lambda m: feed_chunks(m, chunks)),
                run(lambda m: feed_chunks(m, dict_chunks)),
                run(lambda m: m.update_batch(batch)),
            ], args.repeats)
            floor_rate = count / floor
            cells = []
            for seconds in (update, batch10k, dict10k):
                cells.append(f"{rate_text(count / seconds):>9} {floor / seconds:>5.2f}x")
            print(f"{text:<36} {semantics:<20} {cells[0]} {cells[1]:>17} {cells[2]:>16} "
                  f"{rate_text(count / batch1m):>9} {batch1m / batch10k:>5.2f}x"
                  f"   (floor {rate_text(floor_rate)} calls/s, {count:,} samples)")

    print()
    count = args.samples
    print(f"peak RSS growth of one {count:,}-sample update_batch, bytes per sample (fresh interpreter each)")
    print(f"{'formula':<36} {'semantics':<20} {'tuples':>8} {'dict':>8}")
    for text in FORMULAS:
        for semantics in SEMANTICS:
            tuples = measured_memory(text, semantics, "tuples", count)
            grouped = measured_memory(text, semantics, "dict", count)
            print(f"{text:<36} {semantics:<20} {tuples:>8.1f} {grouped:>8.1f}")

    print()
    rosi_count = args.rosi_samples
    print(f"Rosi, {ROSI_FORMULA}, {rosi_count:,} samples per run")
    print(f"{'samples per window':<20} {'update':>9} {'batch/10k':>10} {'batch:update':>13}")
    formula = wx.parse_formula(ROSI_FORMULA)
    for per_window in ROSI_WINDOW_SAMPLES:
        names, values, times = make_samples(["x"], rosi_count, step=10.0 / per_window)
        batch = list(zip(names, values, times))
        chunks = [batch[i:i + CHUNK] for i in range(0, rosi_count, CHUNK)]

        def run(feed):
            def one():
                monitor = wx.Monitor(formula, semantics="Rosi")
                return timed(lambda: feed(monitor))
            return one

        update, batch10k = median_seconds([
            run(lambda m: feed_update(m, names, values, times)),
            run(lambda m: feed_chunks(m, chunks)),
        ], args.repeats)
        print(f"{per_window:<20} {rate_text(rosi_count / update):>9} {rate_text(rosi_count / batch10k):>10} "
              f"{update / batch10k:>12.2f}x")
    print()
    print(f"done; {load_text()}")


if __name__ == "__main__":
    main()
