# Type stubs of the extension module wexla_python. Parameter names and
# defaults are those of the runtime's text signatures (a test compares them);
# times are seconds throughout.

from collections.abc import Iterable
from typing import Literal, Never, Self, SupportsFloat, SupportsIndex, TypeAlias, TypedDict, final, overload
from warnings import deprecated

__all__ = ["__version__", "__doc__", "parse_formula", "Formula", "Variables", "MonitorOutput", "Monitor"]

__version__: str
__doc__: str

# A verdict's value by the monitor's semantics: bool under "DelayedQualitative"
# and "EagerQualitative", the robustness under "DelayedQuantitative", and a
# robustness interval (lower, upper) under "Rosi".
_Verdict: TypeAlias = bool | float | tuple[float, float]

# What a value, a threshold or a time may be: anything that converts to float
# as a number does (float, int, bool, objects with __float__ or __index__,
# numpy scalars among them); a str is refused.
_FloatLike: TypeAlias = SupportsFloat | SupportsIndex

_Semantics: TypeAlias = Literal["DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi"]
_Algorithm: TypeAlias = Literal["Incremental", "Naive"]
_SignalInterpolation: TypeAlias = Literal["ZeroOrderHold", "Linear"]

class _RawOutput(TypedDict):
    timestamp: float
    value: _Verdict

class _Evaluation(TypedDict):
    sync_step_signal: str
    sync_step_timestamp: float
    sync_step_value: float
    outputs: list[_RawOutput]

class _OutputDict(TypedDict):
    # None, None, None for the output of an empty batch.
    input_signal: str | None
    input_timestamp: float | None
    input_value: float | None
    evaluations: list[_Evaluation]

def parse_formula(formula_str: str) -> Formula: ...

@final
class Formula:
    # No constructor: formulas come from parse_formula and these builders,
    # which copy the formulas they are given. Interval bounds are seconds.
    # Calling the class raises TypeError; no call satisfies this __init__, so
    # a type checker reports every one.
    def __init__(self, *, cannot_create_instances: Never) -> None: ...
    @staticmethod
    def gt(signal: str, value: _FloatLike) -> Formula: ...
    @staticmethod
    def lt(signal: str, value: _FloatLike) -> Formula: ...
    @staticmethod
    def true_() -> Formula: ...
    @staticmethod
    def false_() -> Formula: ...
    @staticmethod
    def gt_var(signal: str, variable: str) -> Formula: ...
    @staticmethod
    def lt_var(signal: str, variable: str) -> Formula: ...
    @staticmethod
    def and_(left: Formula, right: Formula) -> Formula: ...
    @staticmethod
    def or_(left: Formula, right: Formula) -> Formula: ...
    @staticmethod
    def not_(child: Formula) -> Formula: ...
    @staticmethod
    def implies(left: Formula, right: Formula) -> Formula: ...
    @staticmethod
    def always(start: _FloatLike, end: _FloatLike, child: Formula) -> Formula: ...
    @staticmethod
    def eventually(start: _FloatLike, end: _FloatLike, child: Formula) -> Formula: ...
    @staticmethod
    def until(start: _FloatLike, end: _FloatLike, left: Formula, right: Formula) -> Formula: ...

@final
class Variables:
    def __new__(cls) -> Self: ...
    def set(self, /, name: str, value: _FloatLike) -> None: ...
    def get(self, /, name: str) -> float | None: ...
    def contains(self, /, name: str) -> bool: ...
    def names(self, /) -> list[str]: ...
    def remove(self, /, name: str) -> float | None: ...
    def clear(self, /) -> None: ...

@final
class MonitorOutput:
    # No constructor: made by Monitor.update and Monitor.update_batch (as for
    # Formula, no call satisfies this __init__).
    def __init__(self, *, cannot_create_instances: Never) -> None: ...
    @property
    def input_signal(self) -> str | None: ...
    @property
    def input_timestamp(self) -> float | None: ...
    @property
    def input_value(self) -> float | None: ...
    def to_dict(self, /) -> _OutputDict: ...
    def has_verdicts(self, /) -> bool: ...
    def total_raw_outputs(self, /) -> int: ...
    def is_pending(self, /) -> bool: ...
    @deprecated("Use has_verdicts() instead.")
    def has_outputs(self, /) -> bool: ...
    @deprecated("Use total_raw_outputs() instead.")
    def total_outputs(self, /) -> int: ...
    @deprecated("Use is_pending() instead.")
    def is_empty(self, /) -> bool: ...
    # One (time, value) per time, ascending.
    def verdicts(self, /) -> list[tuple[float, _Verdict]]: ...
    @deprecated("Use verdicts() instead.")
    def finalize(self, /) -> list[tuple[float, _Verdict]]: ...

@final
class Monitor:
    # init_signals and the dict form of update_batch must be a dict or a
    # subclass (another mapping is refused). dict is invariant in its keys and
    # values, so the key and value types are type parameters: a dict[str, int]
    # or a dict of lists is accepted as it is.
    @overload
    def __new__[Name: str, Value: _FloatLike](
        cls,
        formula: Formula,
        semantics: _Semantics = "DelayedQuantitative",
        algorithm: _Algorithm = "Incremental",
        synchronization: None = None,
        signal_interpolation: _SignalInterpolation | None = None,
        variables: Variables | None = None,
        init_signals: dict[Name, Value] | None = None,
    ) -> Self: ...
    # synchronization is the deprecated form of signal_interpolation, which
    # also takes "None" for "ZeroOrderHold"; the constructor warns whenever it
    # is given other than None, and only then does this second form apply.
    @overload
    @deprecated("synchronization is deprecated; use signal_interpolation instead")
    def __new__[Name: str, Value: _FloatLike](
        cls,
        formula: Formula,
        semantics: _Semantics = "DelayedQuantitative",
        algorithm: _Algorithm = "Incremental",
        synchronization: _SignalInterpolation | Literal["None"] | None = None,
        signal_interpolation: _SignalInterpolation | None = None,
        variables: Variables | None = None,
        init_signals: dict[Name, Value] | None = None,
    ) -> Self: ...
    def update(self, /, signal: str, value: _FloatLike, timestamp: _FloatLike) -> MonitorOutput: ...
    def get_signal_identifiers(self, /) -> set[str]: ...
    def get_variables(self, /) -> Variables: ...
    def get_specification(self, /) -> str: ...
    def get_algorithm(self, /) -> _Algorithm: ...
    def get_semantics(self, /) -> _Semantics: ...
    @deprecated("get_synchronization_strategy() is deprecated; use get_signal_interpolation()")
    def get_synchronization_strategy(self, /) -> _SignalInterpolation: ...
    def get_signal_interpolation(self, /) -> _SignalInterpolation: ...
    def get_temporal_depth(self, /) -> float: ...
    # A dict (or subclass) {signal: iterable of (value, timestamp)}, or any
    # other iterable of (signal, value, timestamp); the steps are tuples (or
    # subclasses, such as named tuples), never lists. A mapping that is not a
    # dict is read as an iterable of its keys, and refused.
    def update_batch[Name: str, Steps: Iterable[tuple[_FloatLike, _FloatLike]]](
        self, /, steps: dict[Name, Steps] | Iterable[tuple[str, _FloatLike, _FloatLike]]
    ) -> MonitorOutput: ...
    def reset(self, /) -> None: ...
