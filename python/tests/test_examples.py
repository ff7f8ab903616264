"""The examples run and explain their output (without their pictures)."""

import runpy
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture
def noisy_sine(monkeypatch, capsys):
    """The text that examples/noisy_sine.py prints when run without --picture."""
    script = EXAMPLES / "noisy_sine.py"
    monkeypatch.setattr(sys, "argv", [str(script)])
    runpy.run_path(str(script), run_name="__main__")
    return capsys.readouterr()


def section(text, title):
    """One semantics' section of the output, its wrapped lines joined into one."""
    lines = text.split(f"\n{title}\n", 1)[1].split("\n\n", 1)[0]
    return " ".join(lines.split())


def test_noisy_sine_explains_each_semantics(noisy_sine):
    out = noisy_sine.out
    assert noisy_sine.err == ""
    assert "Picture" not in out
    signal = section("\n" + out, "Formula: G[0, 0.5](x < $limit)   with limit = 0.9")
    assert "x reaches the limit at the samples of [1.1, 1.1], [1.3, 2.0]," in signal
    assert "each violation starts 0.5 s before x reaches the limit (the window looks ahead)" in signal

    delayed = section(out, "DelayedQualitative")
    assert "196 verdicts" in delayed
    assert "violated at times [0.6, 2.0]," in delayed
    assert "each came 0.5 s late, and the last 5 times ([19.6, 20.0])" in delayed

    eager = section(out, "EagerQualitative")
    assert "violated at times [0.6, 2.0], [6.9, 8.3], [13.3, 14.6], [19.5, 20.0]" in eager
    assert "46 of the 50 False verdicts came before their window was complete" in eager
    assert "5 for the last times (x = 0.976 at t=20), hence 201 verdicts" in eager
    assert "True still waits 0.5 s" in eager

    # The explanations state cross-checks between the semantics: they must hold.
    quantitative = section(out, "DelayedQuantitative")
    assert "(the sign of DelayedQualitative's verdict at 196 of 196 times)" in quantitative
    rosi = section(out, "Rosi")
    assert "(DelayedQuantitative's at 196 of 196)" in rosi
    assert "46 were known early" in rosi and "(50 of 50)" in rosi
    assert "13.5 s: (-inf, 0.080);" in rosi and "13.8 s: (-inf, -0.043);" in rosi
    assert "14.0 s: (-0.118, -0.118)" in rosi
    assert "The last 5 times end at (-inf, -0.076): known to fail" in rosi
