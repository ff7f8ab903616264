"""Throughput of Monitor.update and Monitor.update_batch from Python, in
samples per second, for each semantics that builds.

Formulas:
  G[0, 10](x > 0.5)                      one signal, 1 kHz
  (x > 0) U[0, 5] (y > 0.5 && z < 1)     three signals in turn, 1 kHz overall

Each figure is the best of a few runs over N samples (default 1,000,000;
`--samples` changes it). Rosi returns an interval for every pending time at
every update, so its work per sample grows with the samples per window (5,000
for the Until formula): it runs over fewer samples (`--rosi-samples`, default
2,000), and its rows say how many. The sample lists are made before the clock starts,
so the figures hold the call overhead of the loop that feeds the monitor
and the engine's work, not the making of the inputs. Run by `make bench-python`.
"""

import argparse
import math
import time

import wexla_python as wx

SEMANTICS = ["DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi"]
FORMULAS = {
    "G[0, 10](x > 0.5)": ["x"],
    "(x > 0) U[0, 5] (y > 0.5 && z < 1)": ["x", "y", "z"],
}
STEP = 0.001  # seconds between two samples
CHUNK = 10_000  # samples per call of the chunked batch


def make_samples(signals, count):
    names = [signals[i % len(signals)] for i in range(count)]
    values = [math.sin(i * 0.0007) + 0.3 * math.sin(i * 0.013) for i in range(count)]
    times = [i * STEP for i in range(count)]
    return names, values, times


def feed_update(monitor, names, values, times):
    update = monitor.update
    for name, value, timestamp in zip(names, values, times):
        update(name, value, timestamp)


def feed_batch(monitor, batch):
    monitor.update_batch(batch)


def feed_chunks(monitor, chunks):
    update_batch = monitor.update_batch
    for chunk in chunks:
        update_batch(chunk)


def rate_text(rate):
    return f"{rate / 1e6:>10.2f} M" if rate >= 1e5 else f"{rate / 1e3:>10.2f} k"


def best_rate(make_monitor, feed, count, repeats):
    best = math.inf
    for _ in range(repeats):
        monitor = make_monitor()
        start = time.perf_counter()
        feed(monitor)
        best = min(best, time.perf_counter() - start)
        del monitor
    return count / best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, default=1_000_000)
    parser.add_argument("--rosi-samples", type=int, default=2_000)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    count = args.samples

    print(f"wexla_python {wx.__version__}: {count:,} samples per run, best of {args.repeats}")
    print(f"{'formula':<38} {'semantics':<21} {'update':>12} {'batch':>12} {'batch/10k':>12}   samples/s")
    for text, signals in FORMULAS.items():
        formula = wx.parse_formula(text)
        names, values, times = make_samples(signals, count)
        batch = list(zip(names, values, times))
        for semantics in SEMANTICS:
            n = min(count, args.rosi_samples) if semantics == "Rosi" else count
            few = f" ({n:,} samples)" if n != count else ""

            def make_monitor():
                return wx.Monitor(formula, semantics=semantics)

            try:
                make_monitor()
            except ValueError as error:
                print(f"{text:<38} {semantics:<21} {'(does not build: ' + str(error) + ')'}")
                continue
            # Cut before the clock starts.
            ns, vs, ts, bs = names[:n], values[:n], times[:n], batch[:n]
            cs = [bs[i:i + CHUNK] for i in range(0, n, CHUNK)]
            rates = [
                best_rate(make_monitor, lambda m: feed_update(m, ns, vs, ts), n, args.repeats),
                best_rate(make_monitor, lambda m: feed_batch(m, bs), n, args.repeats),
                best_rate(make_monitor, lambda m: feed_chunks(m, cs), n, args.repeats),
            ]
            print(f"{text:<38} {semantics:<21} " + " ".join(map(rate_text, rates)) + few)


if __name__ == "__main__":
    main()
