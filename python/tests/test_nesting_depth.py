"""Formulas nested to the accepted limit (1000 levels) on a thread with a
256 KiB stack: every call that walks the tree must fit or move to a stack of
its own. Each case runs in a child interpreter, so a stack overflow fails the
test instead of ending pytest."""

import subprocess
import sys
import textwrap

import pytest

PRELUDE = textwrap.dedent(
    """
    import threading
    import traceback
    import wexla_python as w

    F = w.Formula
    DEPTH = 1000
    failures = []

    def nested(wrap, leaf):
        formula = leaf
        for level in range(1, DEPTH):
            formula = wrap(formula, level)
        return formula

    def on_small_thread(body):
        def guarded():
            try:
                body()
            except BaseException:
                failures.append(traceback.format_exc())
        threading.stack_size(256 * 1024)
        thread = threading.Thread(target=guarded)
        thread.start()
        thread.join()
        if failures:
            raise SystemExit("".join(failures))
        print("done")
    """
)

PARSE = textwrap.dedent(
    """
    def body():
        for opening, closing in [("(", ")"), ("!", ""), ("not ", ""), ("F[0, 1](", ")"),
                                 ("x > 1 && (", ")"), ("x > 1 U[0, 1] (", ")")]:
            text = opening * (DEPTH - 1) + "x > 1" + closing * (DEPTH - 1)
            formula = w.parse_formula(text)
            assert str(formula).count("x > 1") >= 1
            try:
                w.parse_formula(opening + text + closing)
            except ValueError as refused:
                assert str(refused).endswith("Formula nesting exceeds the maximum depth of 1000"), refused
            else:
                raise AssertionError("one level more was accepted")

    on_small_thread(body)
    """
)

MONITOR = textwrap.dedent(
    """
    # Built on the small thread too: each builder copies its operand, and
    # the formulas are freed there.
    def body():
        x_only = [
            w.parse_formula("G[0, 0](" * (DEPTH - 1) + "x > 0" + ")" * (DEPTH - 1)),
            nested(lambda f, _: F.implies(f, F.lt("x", 0.5)), F.gt("x", 0)),
            nested(lambda f, _: F.not_(f), F.gt("x", 0)),
        ]
        with_y = [
            nested(lambda f, level: F.eventually(0, 1, f) if level % 2 else F.and_(f, F.gt("y", 0)), F.gt("x", 0)),
            nested(lambda f, _: F.until(0, 1, f, F.gt("y", 0)), F.gt("x", 0)),
        ]
        # The naive algorithm folds a window over every sample in it: with one
        # signal sampled once per instant its nested windows stay linear.
        cases = [(formula, ["x"]) for formula in x_only]
        if "{algorithm}" == "Incremental":
            cases += [(formula, ["x", "y"]) for formula in with_y]
        del x_only, with_y
        for formula, signals in cases:
            monitor = w.Monitor(formula, semantics="{semantics}", algorithm="{algorithm}")
            for t in range(4):
                for signal in signals:
                    monitor.update(signal, 1.0 - t % 2 * 2, float(t))
            monitor.update_batch([(signal, 1.0, t) for t in (4.0, 5.0) for signal in signals])
            assert str(monitor).startswith("STL Monitor Configuration:")
            assert repr(monitor).startswith("Monitor(semantics='{semantics}'")
            assert monitor.get_specification().count("x > 0") == 1
            assert monitor.get_signal_identifiers() == set(signals)
            assert monitor.get_temporal_depth() >= 0.0
            monitor.reset()
            monitor.update_batch({{signal: [(1.0, 0.0), (2.0, 1.0)] for signal in signals}})
            del monitor
        del cases, formula

    on_small_thread(body)
    """
)

CONFIGURATIONS = [
    ("DelayedQualitative", "Incremental"),
    ("EagerQualitative", "Incremental"),
    ("DelayedQuantitative", "Incremental"),
    ("Rosi", "Incremental"),
    ("DelayedQualitative", "Naive"),
    ("DelayedQuantitative", "Naive"),
]


def run_child(script):
    child = subprocess.run([sys.executable, "-c", PRELUDE + script], capture_output=True, text=True, timeout=600)
    assert child.returncode == 0, f"exit status {child.returncode}\n{child.stdout}\n{child.stderr}"
    assert child.stdout.strip() == "done"


def test_parsing_at_the_nesting_limit_on_a_small_thread():
    run_child(PARSE)


@pytest.mark.parametrize("semantics, algorithm", CONFIGURATIONS)
def test_monitors_at_the_nesting_limit_on_a_small_thread(semantics, algorithm):
    run_child(MONITOR.format(semantics=semantics, algorithm=algorithm))
