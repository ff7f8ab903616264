import gc
import os
import re
import threading
from pathlib import Path

import pytest

import wexla_python


def run_in_thread(function):
    """Runs function on a new thread; returns ("value", result) or ("raised", exception)."""
    outcome = []

    def body():
        try:
            outcome.append(("value", function()))
        except BaseException as error:  # noqa: B036 - the fatal error is a BaseException
            outcome.append(("raised", error))

    # Cycles left by earlier tests (an exception's traceback holds the frame
    # that holds it) may hold module objects: collected on the new thread
    # they would be dropped on a foreign thread, which reports itself.
    gc.collect()
    thread = threading.Thread(target=body)
    thread.start()
    thread.join()
    return outcome[0]


# Under AddressSanitizer the first move of a call to a stack of its own makes
# the sanitizer say once per process, on standard error, that it cannot follow
# every such switch.
STACK_SWITCH_NOTICE = re.compile(
    r"==\d+==WARNING: ASan doesn't fully support makecontext/swapcontext functions and may produce false "
    r"positives in some cases!\n")


def without_sanitizer_notice(err):
    """Standard error as a test read it, without the sanitizer's notice."""
    return STACK_SWITCH_NOTICE.sub("", err, count=1)


@pytest.fixture(scope="session")
def fatal_error():
    """The module's fatal-error exception class, which is no module attribute:
    taken from a call on a Variables object from a foreign thread."""
    variables = wexla_python.Variables()
    kind, error = run_in_thread(lambda: variables.names())
    assert kind == "raised"
    return type(error)


def pytest_report_header():
    return f"wexla_python: {wexla_python.__file__}"


def pytest_configure():
    # `make test` runs the suite a second time against the module installed
    # from the wheel, and names the venv it must come from.
    expected = os.environ.get("WEXLA_EXPECT_MODULE_IN")
    if expected and not Path(wexla_python.__file__).resolve().is_relative_to(Path(expected).resolve()):
        raise pytest.UsageError(f"wexla_python was imported from {wexla_python.__file__}, not from {expected}")
