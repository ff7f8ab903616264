"""The user's documents (README.md and docs/*.md) run: every ```python block
is executed, in order, in one namespace per document (a block with `>>>`
prompts as a doctest, any other as plain code), so the documents cannot drift
from the module. Blocks that show shell commands or printed text are marked
```sh or ```text and are not run; a block without a mark fails the test.
Whatever the examples write to standard error must be quoted in the document
that runs them."""

import doctest
import gc
import re
from pathlib import Path

import pytest

# Located from this file, so the source tree's documents are read also when
# the suite runs from elsewhere against an installed wheel.
ROOT = Path(__file__).resolve().parents[2]
DOCUMENTS = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
RUN = "python"
SHOWN = {"sh", "text"}
FENCE = re.compile(r"^( *)(`{3,})(.*)$")


def code_blocks(path):
    """(first line number, mark, code) of each fenced block of a document; a
    block indented under a list item loses its fence's indentation."""
    blocks = []
    lines = path.read_text(encoding="utf-8").splitlines()
    opened = None
    for number, line in enumerate(lines, start=1):
        fence = FENCE.match(line)
        if opened is None:
            if fence:
                opened = (number, fence.group(1), fence.group(2), fence.group(3).strip(), [])
            elif line.lstrip().startswith(">>>"):
                pytest.fail(f"{path.name}:{number}: an interpreter session outside a ```python block")
        elif fence and fence.group(2) == opened[2] and not fence.group(3).strip():
            start, indent, _, mark, body = opened
            assert all(not text.strip() or text.startswith(indent) for text in body), (
                f"{path.name}:{start}: a block's line is indented less than its fence")
            blocks.append((start, mark, "\n".join(text[len(indent):] for text in body) + "\n"))
            opened = None
        else:
            opened[4].append(line)
    if opened is not None:
        pytest.fail(f"{path.name}:{opened[0]}: a code block that is never closed")
    return blocks


def run_block(path, start, code, namespace):
    name = f"{path.name}:{start}"
    if ">>>" not in code:
        # Padded so that a traceback names the document's own line numbers.
        exec(compile("\n" * start + code, str(path), "exec"), namespace)
        return
    test = doctest.DocTestParser().get_doctest(code, namespace, name, str(path), start)
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS, verbose=False)
    runner.run(test, out=report.append, clear_globs=False)
    namespace.update(test.globs)
    if runner.failures:
        pytest.fail("".join(report), pytrace=False)


def test_the_guide_is_there_and_the_readme_links_it():
    guide = ROOT / "docs" / "guide.md"
    assert sum(mark == RUN for _, mark, _ in code_blocks(guide)) >= 10
    assert "(docs/guide.md)" in (ROOT / "README.md").read_text(encoding="utf-8")


@pytest.mark.parametrize("path", DOCUMENTS, ids=lambda path: path.relative_to(ROOT).as_posix())
def test_every_example_runs(path, capfd):
    blocks = code_blocks(path)
    unmarked = [start for start, mark, _ in blocks if mark != RUN and mark not in SHOWN]
    assert not unmarked, f"{path.name}: blocks at lines {unmarked} are marked neither {RUN!r} nor one of {SHOWN}"
    namespace = {"__name__": f"document_{path.stem}"}
    for start, mark, code in blocks:
        if mark == RUN:
            # Cycles left by an earlier block (a caught exception's traceback)
            # are collected here, not on a thread an example starts.
            gc.collect()
            run_block(path, start, code, namespace)
    namespace.clear()
    gc.collect()
    text = path.read_text(encoding="utf-8")
    unquoted = [line for line in capfd.readouterr().err.splitlines() if line.strip() and line not in text]
    assert not unquoted, f"{path.name}: its examples write to standard error lines it does not show: {unquoted}"
