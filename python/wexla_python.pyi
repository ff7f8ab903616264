# Type stubs of the extension module wexla_python. Parameter names and
# defaults are those of the runtime's text signatures (a test compares them);
# times are seconds throughout. The docstrings are for editors; the module's
# own __doc__ and docstrings are the runtime's.
"""Online monitoring of Signal Temporal Logic (STL) formulas over timestamped signals.

Write a property with parse_formula() or the Formula builders, make a Monitor for
it, feed it samples (signal, value, timestamp) with Monitor.update() or
Monitor.update_batch(), and read the verdicts from the MonitorOutput each call
returns. Times are seconds (floats) throughout.

An abort (a negative, NaN or too large time, time arithmetic beyond the largest
duration, a variable missing at evaluation, a call from a thread other than an
object's creator) raises the module's fatal error, an exception class named
"wexla_python.FatalError" that derives from BaseException, not Exception, and is
not a module attribute: catch it with ``except BaseException``.
"""

from collections.abc import Iterable
from typing import Literal, Never, Self, SupportsFloat, SupportsIndex, TypeAlias, TypedDict, final, overload
from warnings import deprecated

__all__ = ["__version__", "__doc__", "parse_formula", "Formula", "Variables", "MonitorOutput", "Monitor"]

__version__: str
__doc__: str

_Verdict: TypeAlias = bool | float | tuple[float, float]
"""A verdict's value by the monitor's semantics: bool under "DelayedQualitative"
and "EagerQualitative", the robustness under "DelayedQuantitative", and a
robustness interval (lower, upper) under "Rosi"."""

_FloatLike: TypeAlias = SupportsFloat | SupportsIndex
"""What a value, a threshold or a time may be: anything that converts to float
as a number does (float, int, bool, objects with __float__ or __index__, numpy
scalars among them); a str is refused."""

_Semantics: TypeAlias = Literal["DelayedQualitative", "EagerQualitative", "DelayedQuantitative", "Rosi"]
_Algorithm: TypeAlias = Literal["Incremental", "Naive"]
_SignalInterpolation: TypeAlias = Literal["ZeroOrderHold", "Linear"]

class _RawOutput(TypedDict):
    """One raw output of MonitorOutput.to_dict(): a verdict and the time it judges."""

    timestamp: float
    value: _Verdict

class _Evaluation(TypedDict):
    """One synchronised step run through the formula, with the outputs it released."""

    sync_step_signal: str
    sync_step_timestamp: float
    sync_step_value: float
    outputs: list[_RawOutput]

class _OutputDict(TypedDict):
    """What MonitorOutput.to_dict() returns.

    The input keys are None for the output of an empty batch.
    """

    input_signal: str | None
    input_timestamp: float | None
    input_value: float | None
    evaluations: list[_Evaluation]

def parse_formula(formula_str: str) -> Formula:
    """Parse a formula from its text, such as "G[0, 5](x > 0.5)".

    White space around the formula is skipped. A bare name on the right of a
    comparison reads a variable (as "$name" does), which a monitor looks up in
    its Variables at every evaluation.

    Args:
        formula_str: the formula text.

    Returns:
        A new Formula.

    Raises:
        TypeError: formula_str is not a str.
        ValueError: the text does not parse, or has text after the formula:
            "Parse error at position {byte offset}: {message}".
    """

@final
class Formula:
    """A Signal Temporal Logic formula, immutable once made.

    Formulas come from parse_formula() and the static builders of this class,
    which copy the formulas they are given (so one formula may be used in many
    others, or twice in one). Interval bounds are seconds. str() gives the
    formula's text, such as "(x > 0.5) ∧ (F[0, 2](y < 1))"; repr() gives
    "Formula(...)" around it. Formulas are not bound to a thread.

    The class cannot be called (TypeError) nor subclassed.
    """

    def __init__(self, *, cannot_create_instances: Never) -> None:
        """Not callable: calling Formula raises TypeError.

        Use parse_formula() or a builder such as Formula.gt().
        """
    @staticmethod
    def gt(signal: str, value: _FloatLike) -> Formula:
        """The comparison signal > value.

        Args:
            signal: the signal's name (any text).
            value: the threshold (NaN and infinities are accepted).

        Returns:
            A new Formula.

        Raises:
            TypeError: signal is not a str, or value does not convert to float.
        """
    @staticmethod
    def lt(signal: str, value: _FloatLike) -> Formula:
        """The comparison signal < value.

        Args:
            signal: the signal's name (any text).
            value: the threshold (NaN and infinities are accepted).

        Returns:
            A new Formula.

        Raises:
            TypeError: signal is not a str, or value does not convert to float.
        """
    @staticmethod
    def true_() -> Formula:
        """The constant True: holds at every time.

        Returns:
            A new Formula.
        """
    @staticmethod
    def false_() -> Formula:
        """The constant False: fails at every time.

        Returns:
            A new Formula.
        """
    @staticmethod
    def gt_var(signal: str, variable: str) -> Formula:
        """The comparison signal > variable, the variable read at every evaluation.

        The variable need not exist yet: a monitor looks it up in its Variables
        each time it evaluates the comparison, and raises the module's fatal error
        "Variable '{name}' not found in context" when it is missing then.

        Args:
            signal: the signal's name.
            variable: the variable's name.

        Returns:
            A new Formula.

        Raises:
            TypeError: signal or variable is not a str.
        """
    @staticmethod
    def lt_var(signal: str, variable: str) -> Formula:
        """The comparison signal < variable, the variable read at every evaluation.

        The variable need not exist yet: a monitor looks it up in its Variables
        each time it evaluates the comparison, and raises the module's fatal error
        "Variable '{name}' not found in context" when it is missing then.

        Args:
            signal: the signal's name.
            variable: the variable's name.

        Returns:
            A new Formula.

        Raises:
            TypeError: signal or variable is not a str.
        """
    @staticmethod
    def and_(left: Formula, right: Formula) -> Formula:
        """The conjunction left ∧ right (copies of both).

        Returns:
            A new Formula.

        Raises:
            TypeError: left or right is not a Formula.
        """
    @staticmethod
    def or_(left: Formula, right: Formula) -> Formula:
        """The disjunction left ∨ right (copies of both), printed "(left) v (right)".

        Returns:
            A new Formula.

        Raises:
            TypeError: left or right is not a Formula.
        """
    @staticmethod
    def not_(child: Formula) -> Formula:
        """The negation ¬child (a copy of it).

        Returns:
            A new Formula.

        Raises:
            TypeError: child is not a Formula.
        """
    @staticmethod
    def implies(left: Formula, right: Formula) -> Formula:
        """The implication left → right (copies of both).

        An incremental monitor evaluates it as (¬left) ∨ right, and its
        get_specification() shows it in that form, such as "(¬(x > 1)) v (y < 2)".

        Returns:
            A new Formula.

        Raises:
            TypeError: left or right is not a Formula.
        """
    @staticmethod
    def always(start: _FloatLike, end: _FloatLike, child: Formula) -> Formula:
        """G[start, end](child): child holds throughout the window [t + start, t + end].

        A start after the end is accepted here (parse_formula refuses it).

        Args:
            start: the window's start, seconds from the judged time.
            end: the window's end, seconds from the judged time.
            child: the formula that must hold over the window (copied).

        Returns:
            A new Formula.

        Raises:
            TypeError: start or end does not convert to float, or child is not a
                Formula.
            FatalError: (the module's fatal error, a BaseException) start or end
                is negative, NaN, infinite or too large.
        """
    @staticmethod
    def eventually(start: _FloatLike, end: _FloatLike, child: Formula) -> Formula:
        """F[start, end](child): child holds somewhere in the window [t + start, t + end].

        A start after the end is accepted here (parse_formula refuses it).

        Args:
            start: the window's start, seconds from the judged time.
            end: the window's end, seconds from the judged time.
            child: the formula that must hold somewhere in the window (copied).

        Returns:
            A new Formula.

        Raises:
            TypeError: start or end does not convert to float, or child is not a
                Formula.
            FatalError: (the module's fatal error, a BaseException) start or end
                is negative, NaN, infinite or too large.
        """
    @staticmethod
    def until(start: _FloatLike, end: _FloatLike, left: Formula, right: Formula) -> Formula:
        """left U[start, end] right: right holds in [t + start, t + end], left until then.

        A start after the end is accepted here (parse_formula refuses it).

        Args:
            start: the window's start, seconds from the judged time.
            end: the window's end, seconds from the judged time.
            left: the formula that must hold until right does (copied).
            right: the formula that must come to hold in the window (copied).

        Returns:
            A new Formula.

        Raises:
            TypeError: start or end does not convert to float, or left or right
                is not a Formula.
            FatalError: (the module's fatal error, a BaseException) start or end
                is negative, NaN, infinite or too large.
        """

@final
class Variables:
    """Named values that a formula's variable comparisons read.

    Pass a Variables to Monitor(); the monitor shares its contents, so a value
    set afterwards (through this object or through monitor.get_variables()) is
    what the monitor's next evaluation reads. str() and repr() show the
    contents, as in "Variables({threshold: 0.5, limit: 3})".

    A Variables object belongs to the thread that made it: using it from another
    thread raises the module's fatal error (a BaseException). The class cannot
    be subclassed.
    """

    def __new__(cls) -> Self:
        """Make an empty set of variables.

        Raises:
            TypeError: an argument was given.
        """
    def set(self, /, name: str, value: _FloatLike) -> None:
        """Set a variable, adding it or replacing its value.

        Args:
            name: the variable's name.
            value: its value (NaN and infinities are kept as they are).

        Raises:
            TypeError: name is not a str, or value does not convert to float
                (nothing is stored then).
        """
    def get(self, /, name: str) -> float | None:
        """A variable's value.

        Args:
            name: the variable's name.

        Returns:
            Its value, or None when there is no such variable.

        Raises:
            TypeError: name is not a str.
        """
    def contains(self, /, name: str) -> bool:
        """Whether a variable of this name is set.

        Raises:
            TypeError: name is not a str.
        """
    def names(self, /) -> list[str]:
        """The names of all variables, each once, in no defined order."""
    def remove(self, /, name: str) -> float | None:
        """Remove a variable.

        Args:
            name: the variable's name.

        Returns:
            The value it had, or None when there was no such variable.

        Raises:
            TypeError: name is not a str.
        """
    def clear(self, /) -> None:
        """Remove every variable."""

@final
class MonitorOutput:
    """The result of one Monitor.update() or Monitor.update_batch() call.

    It holds the call's input step and the verdicts the formula released while
    it ran.
    Each verdict is stamped with the time it judges, which is usually earlier than
    the input's: the formula's windows must see later samples first. Its value
    follows the monitor's semantics: bool under "DelayedQualitative" and
    "EagerQualitative", the robustness (a float, positive where the formula holds,
    negative where it fails) under "DelayedQuantitative", a robustness interval
    (lower, upper) under "Rosi". str() gives one "t={time}: {value}" line per
    verdict (or "No verdicts available"), repr() a one-line debug text.

    Objects never change and may be read from any thread. The class cannot be
    called (TypeError) nor subclassed.
    """

    def __init__(self, *, cannot_create_instances: Never) -> None:
        """Not callable: calling MonitorOutput raises TypeError.

        Outputs come from Monitor.update() and Monitor.update_batch().
        """
    @property
    def input_signal(self) -> str | None:
        """Signal name of the last input step, or None for an empty batch.

        For a batch, the step latest in time (of equal latest times, the last
        given). An ignored step is still the input.
        """
    @property
    def input_timestamp(self) -> float | None:
        """Timestamp of the last input step (seconds), or None for an empty batch."""
    @property
    def input_value(self) -> float | None:
        """Value of the last input step, or None for an empty batch."""
    def to_dict(self, /) -> _OutputDict:
        """The whole output as plain data, with every raw output.

        Returns:
            A dict with the keys "input_signal", "input_timestamp" and
            "input_value" (None for an empty batch) and "evaluations": one dict
            per synchronised step run through the formula, in order, with
            "sync_step_signal", "sync_step_timestamp", "sync_step_value" and
            "outputs", a list of {"timestamp", "value"} dicts. Nothing is merged
            by time: under "Rosi" one time may occur several times, narrowing.
            An initial value released at time 0 forms an evaluation of its own.
        """
    def has_verdicts(self, /) -> bool:
        """Whether any verdict was released (some evaluation has an output)."""
    def total_raw_outputs(self, /) -> int:
        """The number of raw outputs over all evaluations.

        Every one counts, also several for one time (under "Rosi").
        """
    def is_pending(self, /) -> bool:
        """Whether nothing was run through the formula.

        True for an ignored step (a timestamp that did not increase) and for an
        empty batch.
        """
    @deprecated("Use has_verdicts() instead.")
    def has_outputs(self, /) -> bool:
        """Deprecated: use has_verdicts() instead (the same method; it does not warn)."""
    @deprecated("Use total_raw_outputs() instead.")
    def total_outputs(self, /) -> int:
        """Deprecated: use total_raw_outputs() instead (the same method; it does not warn)."""
    @deprecated("Use is_pending() instead.")
    def is_empty(self, /) -> bool:
        """Deprecated: use is_pending() instead (the same method; it does not warn)."""
    def verdicts(self, /) -> list[tuple[float, _Verdict]]:
        """The verdicts, one (time, value) per time, ascending.

        When one time has several raw outputs (under "Rosi", an interval
        narrowing), the last one given wins. An empty list when nothing was
        released.
        """
    @deprecated("Use verdicts() instead.")
    def finalize(self, /) -> list[tuple[float, _Verdict]]:
        """Deprecated: use verdicts() instead (the same method; it does not warn)."""

@final
class Monitor:
    """An online monitor of one formula over timestamped signal samples.

    Feed it samples with update() or update_batch(); each call returns a
    MonitorOutput with the verdicts that became known. The semantics decides
    what a verdict is and when it comes:

    - "DelayedQualitative": True or False for a time, once every sample that can
      affect it has arrived.
    - "EagerQualitative": True or False, as soon as the samples so far decide it.
    - "DelayedQuantitative" (the default): the robustness, a float that is
      positive where the formula holds and negative where it fails, once decided.
    - "Rosi": a robustness interval (lower, upper) at once, narrowing as samples
      arrive.

    Samples of one signal must come with strictly increasing timestamps: one that
    does not is ignored, with a line on standard error. str() gives the monitor's
    configuration text; repr() gives "Monitor(semantics='...', algorithm='...',
    signal_interpolation='...')".

    A monitor belongs to the thread that made it: a call from another thread
    raises the module's fatal error (a BaseException). The class cannot be
    subclassed.
    """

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
    ) -> Self:
        """Make a monitor for a formula.

        Args:
            formula: the formula to monitor (the monitor keeps a copy).
            semantics: "DelayedQualitative", "EagerQualitative",
                "DelayedQuantitative" or "Rosi" (exact texts).
            algorithm: "Incremental", or "Naive" (re-evaluates from the kept
                history; "DelayedQualitative" and "DelayedQuantitative" only, no
                variables, no linear interpolation).
            synchronization: deprecated; use signal_interpolation.
            signal_interpolation: how a signal's value between two samples is
                read: "ZeroOrderHold" (the default; the last sample's value) or
                "Linear" (incremental algorithm with a qualitative semantics only).
            variables: the variables the formula's variable comparisons read,
                shared with the monitor; a new empty set when None.
            init_signals: initial values {signal: value}. For a formula over two
                or more signals, each signal starts with its initial value, or
                with 0.0 when it has none, at time 0; a formula over one signal
                ignores them.

        Returns:
            A new Monitor, owned by the calling thread.

        Raises:
            TypeError: an argument of the wrong type ("argument '{name}': ...").
            ValueError: an option text that is not one of the above, or a
                combination the monitor does not support.
            FatalError: (the module's fatal error, a BaseException) variables
                belongs to another thread, a formula whose windows add up beyond
                the largest duration, or a variable comparison under the "Naive"
                algorithm.
        """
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
    ) -> Self:
        """Make a monitor for a formula, with the deprecated synchronization keyword.

        synchronization takes "ZeroOrderHold", "Linear" or "None" (meaning
        "ZeroOrderHold"), issues a DeprecationWarning, and is overridden by
        signal_interpolation when both are given. The other arguments are as in
        the first form.

        Raises:
            DeprecationWarning: when warnings are turned into errors.
            ValueError: "Invalid synchronization. Use 'ZeroOrderHold', 'Linear',
                or 'None'", or as in the first form.
        """
    def update(self, /, signal: str, value: _FloatLike, timestamp: _FloatLike) -> MonitorOutput:
        """Feed one sample.

        A sample whose timestamp is not later than the last one accepted for its
        signal is ignored, with the warning line "Warning: Ignoring step for
        signal '{signal}' at {time}. Timestamp must be strictly increasing (last:
        {time})." on standard error; its output carries it as input and has no
        evaluations (is_pending() is True).

        Args:
            signal: the signal's name.
            value: the sample's value.
            timestamp: the sample's time, seconds (0 or later).

        Returns:
            The verdicts this sample released.

        Raises:
            TypeError: an argument of the wrong type ("argument '{name}': ...").
            FatalError: (the module's fatal error, a BaseException) the timestamp
                is negative, NaN, infinite or too large (nothing is fed), a
                variable the formula reads is missing (the sample is lost: its
                time counts as its signal's last), time arithmetic beyond the
                largest duration, or a call from another thread. After an update
                that failed part-way for lack of memory, every update raises it
                until reset().
            KeyboardInterrupt: a Ctrl-C during a long "Naive" evaluation; the
                sample is not taken and may be fed again.
            RuntimeError: the call came back into this monitor from inside one of
                its own calls ("Already borrowed").
        """
    def get_signal_identifiers(self, /) -> set[str]:
        """The names of the signals the formula reads (not its variables), as a new set."""
    def get_variables(self, /) -> Variables:
        """A new Variables object sharing this monitor's variables.

        A value set through it is what the monitor's next evaluation reads.
        """
    def get_specification(self, /) -> str:
        """The text of the formula as the monitor holds it.

        Under the incremental algorithm an implication shows as the disjunction
        of its negated left and its right, such as "(¬(x > 1)) v (y < 2)".
        """
    def get_algorithm(self, /) -> _Algorithm:
        """The algorithm the monitor was built with: "Incremental" or "Naive"."""
    def get_semantics(self, /) -> _Semantics:
        """The semantics the monitor was built with."""
    @deprecated("get_synchronization_strategy() is deprecated; use get_signal_interpolation()")
    def get_synchronization_strategy(self, /) -> _SignalInterpolation:
        """Deprecated alias of get_signal_interpolation(); warns on every call.

        Reports the signal interpolation in force: "ZeroOrderHold" or "Linear",
        never "None", whichever keyword and text the monitor was built with.

        Raises:
            DeprecationWarning: when warnings are turned into errors.
        """
    def get_signal_interpolation(self, /) -> _SignalInterpolation:
        """The signal interpolation in force: "ZeroOrderHold" or "Linear"."""
    def get_temporal_depth(self, /) -> float:
        """How far past a time t, in seconds, the samples reach that t's verdict needs.

        5.0 for G[0, 5](x > 0.5), 0.0 without temporal operators: a temporal
        operator adds its window's end to its operands' depth, a conjunction or
        disjunction takes the larger of its operands'.
        """
    def update_batch[Name: str, Steps: Iterable[tuple[_FloatLike, _FloatLike]]](
        self, /, steps: dict[Name, Steps] | Iterable[tuple[str, _FloatLike, _FloatLike]]
    ) -> MonitorOutput:
        """Feed many samples at once, in time order.

        Every step is converted before the first is fed, so a malformed batch
        leaves the monitor as it was. The steps are then sorted by timestamp
        (stably: equal times keep their order; signals play no part) and fed as
        update() feeds them, also ignoring, with the same warning line, a step
        whose time is not later than its signal's last. So a batch may give other
        results than the same samples fed one by one in their given order.

        Args:
            steps: a dict (or subclass) {signal: iterable of (value, timestamp)},
                or any other iterable of (signal, value, timestamp). The steps
                are tuples (or subclasses, such as named tuples), never lists. A
                mapping that is not a dict is read as an iterable of its keys,
                and refused.

        Returns:
            One output joining the evaluations of every step; its input is the
            step latest in time (None for an empty batch).

        Raises:
            ValueError: steps is neither a dict nor iterable, a dict key is not a
                str, or a step is not a tuple of the right length.
            TypeError: the signal of an iterable's step is not a str, or a value
                or timestamp does not convert to float (also other errors of the
                conversion or of the iteration, unchanged).
            FatalError: (the module's fatal error, a BaseException) a timestamp
                is negative, NaN, infinite or too large (nothing is fed); or a step
                aborts as update() would: the steps before it stay fed, the steps
                after it are not, and the exception carries the output of the
                steps it took as its attribute ``output`` (a MonitorOutput) with a
                note saying where the batch stopped (no ``output`` when the failure
                left the monitor refusing updates until reset()).
            KeyboardInterrupt: a Ctrl-C stops the batch between steps; the
                exception carries the output of the steps taken as ``output``.
        """
    def reset(self, /) -> None:
        """Return the monitor to its initial state.

        All internal caches and evaluation buffers are cleared, while the
        formula, semantics, algorithm, signal interpolation and variables stay
        as they are.

        Use it to run one monitor over several independent traces without
        building it again; after it, any timestamps may be fed again.
        """
