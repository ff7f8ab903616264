import sys
import threading

import pytest

import wexla_python
from conftest import run_in_thread

SENT = "wexla_python::PyVariables is unsendable, but sent to another thread"
DROPPED = "wexla_python::PyVariables is unsendable, but is being dropped on another thread"

MEMBERS = {
    "set": lambda v: v.set("a", 5),
    "get": lambda v: v.get("a"),
    "contains": lambda v: v.contains("a"),
    "names": lambda v: v.names(),
    "remove": lambda v: v.remove("a"),
    "clear": lambda v: v.clear(),
    "str": str,
    "repr": repr,
}


@pytest.fixture
def variables():
    variables = wexla_python.Variables()
    variables.set("a", 1)
    return variables


@pytest.mark.parametrize("member", MEMBERS)
def test_every_member_refuses_a_foreign_thread(variables, fatal_error, member):
    kind, error = run_in_thread(lambda: MEMBERS[member](variables))
    assert kind == "raised" and type(error) is fatal_error
    assert SENT in str(error)
    # Nothing was touched, and the owner goes on as before.
    assert variables.names() == ["a"] and variables.get("a") == 1.0


def test_message_shows_both_threads(variables):
    owner = threading.get_ident()
    seen = {}

    def body():
        seen["caller"] = threading.get_ident()
        return variables.names()

    kind, error = run_in_thread(body)
    assert str(owner) in str(error) and str(seen["caller"]) in str(error)


def test_handlers_for_exception_do_not_catch_it(variables, fatal_error):
    def body():
        try:
            variables.names()
        except Exception:  # noqa: BLE001 - the point of the test
            return "caught by except Exception"
        return "not raised"

    kind, error = run_in_thread(body)
    assert kind == "raised" and type(error) is fatal_error


def test_argument_matching_comes_before_the_thread_check(variables, fatal_error):
    kind, error = run_in_thread(lambda: variables.set("a"))
    assert type(error) is TypeError
    # Conversion comes after it: a bad argument still meets the thread check.
    kind, error = run_in_thread(lambda: variables.set(1, 2))
    assert type(error) is fatal_error


def test_an_object_belongs_to_the_thread_that_made_it():
    def body():
        variables = wexla_python.Variables()
        variables.set("t", 2)
        return str(variables), variables

    kind, (text, made_elsewhere) = run_in_thread(body)
    assert (kind, text) == ("value", "Variables({t: 2})")
    with pytest.raises(BaseException, match="PyVariables is unsendable, but sent to another thread"):
        made_elsewhere.names()
    reports = []
    hook, sys.unraisablehook = sys.unraisablehook, reports.append
    try:
        del made_elsewhere  # dropped here, off its own thread
    finally:
        sys.unraisablehook = hook
    assert len(reports) == 1 and str(reports[0].exc_value) == DROPPED


def test_drop_on_a_foreign_thread_reports_unraisable_and_raises_nothing():
    reports = []
    hook, sys.unraisablehook = sys.unraisablehook, reports.append
    holder = [wexla_python.Variables()]
    holder[0].set("a", 1)
    try:
        kind, result = run_in_thread(lambda: holder.pop() and None)
    finally:
        sys.unraisablehook = hook
    assert (kind, result) == ("value", None)
    assert len(reports) == 1
    assert reports[0].exc_type is RuntimeError
    assert str(reports[0].exc_value) == DROPPED


def test_drop_on_the_owner_thread_reports_nothing():
    reports = []
    hook, sys.unraisablehook = sys.unraisablehook, reports.append
    try:
        variables = wexla_python.Variables()
        variables.set("a", 1)
        del variables
    finally:
        sys.unraisablehook = hook
    assert reports == []
