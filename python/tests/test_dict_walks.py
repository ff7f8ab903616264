"""The two dicts a Monitor walks, init_signals and a batch dict, while their
values run Python code (a __float__, an iterator): a change of the dict's size
or keys aborts the call before anything is fed, a value replaced under an
existing key is read as it is when the walk reaches it."""

import pytest

from wexla_python import Formula, Monitor

X_AND_Y = Formula.and_(Formula.gt("x", 0.0), Formula.lt("y", 1.0))
SIZE = "dictionary changed size during iteration"
KEYS = "dictionary keys changed during iteration"
NAMES = "abcde"  # five keys fill a new dict's first table: one more insertion resizes it


def replace(old, new):
    def mutate(d, filler):
        del d[old]
        d[new] = filler
    return mutate


def set_value(key):
    def mutate(d, filler):
        d[key] = filler
    return mutate


def delete(key):
    def mutate(d, filler):
        del d[key]
    return mutate


def add_and_delete(key):
    def mutate(d, filler):
        d[key] = filler
        del d[key]
    return mutate


# (the key whose value runs the change, the change, the abort it causes, the
# keys deleted before the call)
KEY_CHANGES = [
    pytest.param("a", replace("c", "z"), KEYS, "", id="a later key replaced"),
    pytest.param("a", replace("c", "c"), KEYS, "", id="a later key deleted and added again"),
    pytest.param("c", replace("a", "z"), KEYS, "", id="a visited key replaced, the resize moving the entries"),
    # The resize puts z before the walk's position, which is at the end.
    pytest.param("e", replace("a", "z"), KEYS, "", id="a key replaced at the last entry"),
    # The resize closes the holes and moves e behind the walk's position: the
    # keys end as they began, but the walk would never reach e.
    pytest.param("d", add_and_delete("z"), KEYS, "bc", id="a key added and deleted, the resize moving the entries"),
    pytest.param("a", set_value("z"), SIZE, "", id="a key added"),
    pytest.param("e", delete("a"), SIZE, "", id="a key deleted at the last entry"),
]


def init_signals_route(hook_key, mutate, gone=""):
    """Builds a monitor from init_signals whose hook_key value changes the dict when converted."""
    d = {}

    class Hook:
        def __float__(self):
            mutate(d, 2.0)
            return 1.0

    for name in NAMES:
        d[name] = Hook() if name == hook_key else float(ord(name))
    for name in gone:
        del d[name]
    return Monitor(X_AND_Y, init_signals=d)


def batch_route(hook_key, mutate, monitor, gone=""):
    """Feeds monitor a batch dict whose hook_key steps change the dict when iterated."""
    d = {}

    def hooked():
        mutate(d, [(2.0, 0.0)])
        yield (1.0, 0.0)

    for name in NAMES:
        d[name] = hooked() if name == hook_key else [(float(ord(name)), 0.0)]
    for name in gone:
        del d[name]
    return monitor.update_batch(d)


def fed(output):
    return [(e["sync_step_signal"], e["sync_step_timestamp"], e["sync_step_value"])
            for e in output.to_dict()["evaluations"]]


@pytest.mark.parametrize("hook_key, mutate, message, gone", KEY_CHANGES)
def test_init_signals_changed_while_read_aborts(fatal_error, hook_key, mutate, message, gone):
    with pytest.raises(fatal_error, match=message):
        init_signals_route(hook_key, mutate, gone)


@pytest.mark.parametrize("hook_key, mutate, message, gone", KEY_CHANGES)
def test_batch_changed_while_read_aborts_and_feeds_nothing(fatal_error, hook_key, mutate, message, gone):
    monitor = Monitor(X_AND_Y)
    with pytest.raises(fatal_error, match=message):
        batch_route(hook_key, mutate, monitor, gone)
    plain = {"x": [(1.0, 0.0), (2.0, 1.0)], "y": [(0.5, 0.5)]}
    assert monitor.update_batch(plain).to_dict() == Monitor(X_AND_Y).update_batch(plain).to_dict()


def test_a_value_replaced_in_init_signals_is_read_when_reached():
    monitor = init_signals_route("a", set_value("c"))
    released = fed(monitor.update("x", 1.0, 1.0))[:5]
    assert released == [("a", 0.0, 1.0), ("b", 0.0, 98.0), ("c", 0.0, 2.0), ("d", 0.0, 100.0), ("e", 0.0, 101.0)]


def test_a_value_replaced_in_a_batch_is_read_when_reached():
    output = batch_route("a", set_value("c"), Monitor(X_AND_Y))
    assert fed(output) == [("a", 0.0, 1.0), ("b", 0.0, 98.0), ("c", 0.0, 2.0), ("d", 0.0, 100.0), ("e", 0.0, 101.0)]
