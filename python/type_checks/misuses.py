"""Calls that the module refuses at run time, each of which the type checker
must report. A line marked `# expect-error: RULE` must draw a report of that
rule, and no other line may draw any; run as a script (warnings turned into
errors), each marked statement must raise. The lines before the first marked
one set up what the misuses need."""

from types import MappingProxyType

import wexla_python as wx

formula = wx.parse_formula("x > 0")
monitor = wx.Monitor(formula)
variables = wx.Variables()
output = monitor.update("x", 1.0, 0.0)
empty = monitor.update_batch([])
initial = {"x": 1.0}
steps = {"x": [(1.0, 0.5)]}

# Classes without a constructor.
wx.Formula()  # expect-error: reportCallIssue
wx.MonitorOutput()  # expect-error: reportCallIssue
wx.Formula(cannot_create_instances=formula)  # expect-error: reportArgumentType
wx.Variables(initial)  # expect-error: reportCallIssue
class MyMonitor(wx.Monitor): ...  # expect-error: reportGeneralTypeIssues

# Formulas.
wx.parse_formula(formula)  # expect-error: reportArgumentType
wx.Formula.gt("x", "0.5")  # expect-error: reportArgumentType
wx.Formula.lt(1, 0.5)  # expect-error: reportArgumentType
wx.Formula.always(0, 1, "x > 0")  # expect-error: reportArgumentType
wx.Formula.eventually(None, 1, formula)  # expect-error: reportArgumentType
wx.Formula.true_(formula)  # expect-error: reportCallIssue
wx.Formula.and_(formula)  # expect-error: reportCallIssue

# Construction: a dict only for init_signals, str keys, numbers as values.
wx.Monitor("x > 0")  # expect-error: reportArgumentType
wx.Monitor(formula, init_signals=MappingProxyType(initial))  # expect-error: reportArgumentType
wx.Monitor(formula, init_signals=[("x", 1.0)])  # expect-error: reportArgumentType
wx.Monitor(formula, init_signals={"x": "1.0"})  # expect-error: reportArgumentType
wx.Monitor(formula, init_signals={1: 1.0})  # expect-error: reportArgumentType
wx.Monitor(formula, variables={"a": 1.0})  # expect-error: reportArgumentType
wx.Monitor(formula, semantics=None)  # expect-error: reportArgumentType
wx.Monitor(formula, semantics="rosi")  # expect-error: reportArgumentType
wx.Monitor(formula, algorithm="naive")  # expect-error: reportArgumentType
wx.Monitor(formula, signal_interpolation="None")  # expect-error: reportArgumentType
wx.Monitor(formula, synchronization="linear")  # expect-error: reportCallIssue
wx.Monitor(formula, synchronization="Linear")  # expect-error: reportDeprecated
wx.Monitor(formula, synchronization="None", signal_interpolation="Linear")  # expect-error: reportDeprecated
wx.Monitor(formula, interpolation="Linear")  # expect-error: reportCallIssue

# Updates: a str signal, numbers for the value and the time.
monitor.update(1, 1.0, 1.0)  # expect-error: reportArgumentType
monitor.update("x", "1.0", 1.0)  # expect-error: reportArgumentType
monitor.update("x", None, 1.0)  # expect-error: reportArgumentType
monitor.update("x", 1.0, 1j)  # expect-error: reportArgumentType
monitor.update("x", 1.0)  # expect-error: reportCallIssue
monitor.update(signal="x", value=1.0, time=1.0)  # expect-error: reportCallIssue

# Batches: a dict or an iterable of 3-tuples; tuples, never lists.
monitor.update_batch(MappingProxyType(steps))  # expect-error: reportArgumentType
monitor.update_batch([["x", 1.0, 1.0]])  # expect-error: reportArgumentType
monitor.update_batch([("x", 1.0)])  # expect-error: reportArgumentType
monitor.update_batch([(1.0, 1.0, "x")])  # expect-error: reportArgumentType
monitor.update_batch("ab")  # expect-error: reportArgumentType
monitor.update_batch(5)  # expect-error: reportArgumentType
monitor.update_batch({"x": [[1.0, 1.0]]})  # expect-error: reportArgumentType
monitor.update_batch({"x": [(1.0, 1.0, 1.0)]})  # expect-error: reportArgumentType
monitor.update_batch({"x": 5})  # expect-error: reportArgumentType
monitor.update_batch({"x": "ab"})  # expect-error: reportArgumentType
monitor.update_batch({1: [(1.0, 1.0)]})  # expect-error: reportArgumentType
monitor.update_batch({"x": [("1.0", 1.0)]})  # expect-error: reportArgumentType
monitor.update_batch()  # expect-error: reportCallIssue

# Variables.
variables.set("a", "1.0")  # expect-error: reportArgumentType
variables.set(None, 1.0)  # expect-error: reportArgumentType
variables.names("a")  # expect-error: reportCallIssue

# Results, read as what they are.
output.input_value = 2.0  # expect-error: reportAttributeAccessIssue
output.verdicts(0)  # expect-error: reportCallIssue
_ = output.to_dict()["verdicts"]  # expect-error: reportGeneralTypeIssues
_ = empty.input_signal.upper()  # expect-error: reportOptionalMemberAccess
_ = empty.input_timestamp + 1.0  # expect-error: reportOptionalOperand
_ = variables.get("absent") + 1.0  # expect-error: reportOptionalOperand
_ = monitor.get_signal_identifiers()[0]  # expect-error: reportIndexIssue
_ = monitor.get_temporal_depth() + "s"  # expect-error: reportOperatorIssue
_ = len(monitor.get_temporal_depth())  # expect-error: reportArgumentType
monitor.reset(True)  # expect-error: reportCallIssue
monitor.get_synchronization_strategy()  # expect-error: reportDeprecated
