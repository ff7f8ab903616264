#include "monitor_class.hpp"

#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/class_members.hpp"
#include "binding/conversions.hpp"
#include "binding/deprecation_warning.hpp"
#include "binding/dict_walk.hpp"
#include "binding/result_objects.hpp"
#include "binding/signal_check.hpp"
#include "binding/trap.hpp"
#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/interruption.hpp"
#include "formula_class.hpp"
#include "monitor/configuration_text.hpp"
#include "monitor/monitor_builder.hpp"
#include "monitor/semantics_traits.hpp"
#include "monitor_options.hpp"
#include "monitor_output_class.hpp"
#include "typed_output.hpp"
#include "variables_class.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

// ---- Construction -----------------------------------------------------------

constexpr Parameters<7> new_parameters{
    "Monitor.__new__",
    {"formula", "semantics", "algorithm", "synchronization", "signal_interpolation", "variables", "init_signals"},
    1,
};

// init_signals: a dict from str to float, read in the dict's order. The texts
// are copied: the walk holds the keys only while it runs.
using InitialTexts = std::vector<std::pair<std::string, double>>;
InitialTexts read_initial_values(PyObject* argument) {
    PyObject* dict = to_dict(argument);
    InitialTexts values;
    values.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
    walk_dict(dict, [&](PyObject* key, PyObject* value) {
        std::string name(to_text(key));
        const double number = to_float(value);
        values.emplace_back(std::move(name), number);
    });
    return values;
}

template <Semantics S>
TypedMonitor build_engine(MonitorBuilder builder) {
    return TypedMonitor::make<S>(value_or_raise(build<SemanticsValue<S>>(std::move(builder))));
}

TypedMonitor build_monitor(Semantics semantics, MonitorBuilder builder) {
    switch (semantics) {
        case Semantics::DelayedQualitative: return build_engine<Semantics::DelayedQualitative>(std::move(builder));
        case Semantics::EagerQualitative: return build_engine<Semantics::EagerQualitative>(std::move(builder));
        case Semantics::DelayedQuantitative: return build_engine<Semantics::DelayedQuantitative>(std::move(builder));
        case Semantics::RobustnessInterval: break;
    }
    return build_engine<Semantics::RobustnessInterval>(std::move(builder));
}

// Monitor(formula, semantics="DelayedQuantitative", algorithm="Incremental",
//         synchronization=None, signal_interpolation=None, variables=None, init_signals=None)
//
// The arguments are converted in parameter order; the option texts are then
// examined in the order algorithm, synchronization (with its deprecation
// warning), signal_interpolation, semantics, which is not the parameters'
// order. The formula and the Variables stay borrowed until the end.
PyRef new_monitor(PyTypeObject* type, const Arguments<7>& arguments) {
    const auto formula = arguments.convert(0, to_instance<FormulaClass>);
    const std::string_view semantics_text =
        arguments[1] != nullptr ? arguments.convert(1, to_text) : std::string_view("DelayedQuantitative");
    const std::string_view algorithm_text =
        arguments[2] != nullptr ? arguments.convert(2, to_text) : std::string_view("Incremental");
    std::optional<std::string_view> synchronization_text;
    if (arguments.present(3)) synchronization_text = arguments.convert(3, to_text);
    std::optional<std::string_view> interpolation_text;
    if (arguments.present(4)) interpolation_text = arguments.convert(4, to_text);
    std::optional<InstanceArgument<VariablesClass>> variables;
    if (arguments.present(5)) variables.emplace(arguments.convert(5, to_instance<VariablesClass>));
    InitialTexts initial_texts;
    if (arguments.present(6)) initial_texts = arguments.convert(6, read_initial_values);

    const std::optional<Algorithm> algorithm = algorithm_option(algorithm_text);
    if (!algorithm) raise(PyExc_ValueError, kInvalidAlgorithm);

    SignalInterpolation interpolation = SignalInterpolation::ZeroOrderHold;
    if (synchronization_text) {
        const std::optional<SignalInterpolation> chosen = synchronization_option(*synchronization_text);
        if (!chosen) raise(PyExc_ValueError, kInvalidSynchronization);
        interpolation = *chosen;
        warn_deprecated("synchronization='" + std::string(*synchronization_text) +
                        "' is deprecated; use signal_interpolation='" +
                        std::string(wexla::signal_interpolation_text(interpolation)) + "' instead");
    }
    if (interpolation_text) {
        const std::optional<SignalInterpolation> chosen = signal_interpolation_option(*interpolation_text);
        if (!chosen) raise(PyExc_ValueError, kInvalidSignalInterpolation);
        interpolation = *chosen;
    }

    VariablesContext context = variables ? variables->record().context : new_variables_context();

    std::vector<std::pair<InternedName, double>> initial_values;
    initial_values.reserve(initial_texts.size());
    for (const auto& [name, value] : initial_texts) initial_values.emplace_back(intern_name(name), value);

    const std::optional<Semantics> semantics = semantics_option(semantics_text);
    if (!semantics) raise(PyExc_ValueError, kInvalidSemantics);

    // Every signal of a formula over two or more signals that has no initial
    // value starts at 0.0.
    MonitorBuilder builder = MonitorBuilder{};
    builder = set_formula(std::move(builder), clone_formula(formula.record()));
    builder = set_variables(std::move(builder), context);
    builder = set_semantics(std::move(builder), *semantics);
    builder = set_algorithm(std::move(builder), *algorithm);
    builder = set_signal_interpolation(std::move(builder), interpolation);
    builder = initialize_signals(std::move(builder), initial_values);
    builder = initialize_signals_to_zero(std::move(builder));

    MonitorRecord record{
        .monitor = build_monitor(*semantics, std::move(builder)),
        .semantics = std::string(semantics_text),
        .algorithm = std::string(algorithm_text),
        .signal_interpolation = std::string(wexla::signal_interpolation_text(interpolation)),
        .variables = std::move(context),
        .signal_cache = {},
        .batch = {},
        .update_output = {},
    };
    return new_object<MonitorClass>(type, std::move(record));
}

// ---- Samples ----------------------------------------------------------------

// A naive evaluation over a long history can run for seconds: it asks now
// and then whether a Python signal handler raised (a Ctrl-C), and then stops
// without taking the sample.
template <typename Engine, typename Output>
[[gnu::noinline]] void process_interruptible(Engine& engine, Output& output, const Step<double>& step) {
    InterruptionScope interruptible(&python_signal_raised);
    engine.process_step(output, 0, step);
}

// update(signal, value, timestamp). The hot path: the name comes from the
// monitor's cache and the floats are read in place; the output is made in
// place inside its Python object, which is the only allocation, and none
// while the caller drops each result before the next update. Flattened, so
// that the engine's entry runs in this frame instead of one of its own.
constexpr Parameters<3> update_parameters{"Monitor.update", {"signal", "value", "timestamp"}};
[[gnu::flatten]] PyRef update(MonitorRecord& record, const Arguments<3>& arguments) {
    const InternedName signal = arguments.convert(0, [&](PyObject* o) { return record.signal_cache.name(o); });
    const double value = arguments.convert(1, to_float);
    const double seconds = arguments.convert(2, to_float);
    // Aborts for a time that is no Duration, before the engine sees anything.
    const Step<double> step{signal, value, seconds_to_duration(seconds), Duration::max()};
    return record.monitor.visit([&](auto& engine) {
        using Engine = std::remove_reference_t<decltype(engine)>;
        return record.update_output.make<typename Engine::Value>(step, [&](auto& output) {
            if (engine.algorithm() == Algorithm::Naive) [[unlikely]] return process_interruptible(engine, output, step);
            engine.process_step(output, 0, step);
        });
    });
}

// Room for `outputs` more outputs of a batch, reserved ahead on an estimate
// (the last batch's rate, or this one's early rate). A rate can mislead: one
// step of a lagging signal may release the verdicts of thousands of earlier
// steps, and at that rate the next batch would ask for more room than an
// output can hold (2^32 records) or the system grants at once. The room is
// only a hint, so it never fails a batch: when it cannot be had, the outputs
// grow as they come, and only outputs that truly do not fit fail the call.
template <typename Output>
void reserve_estimated_outputs(Output& joined, std::size_t outputs) {
    try {
        joined.reserve(0, outputs);
    } catch (const std::bad_alloc&) {
    }
}

// Feeds the `count` steps of a batch's output, stored_at(k) being the k-th to
// go in. The room for the outputs was reserved by the rate of the last batch
// (or one per step); the second sixteenth of the steps shows the rate this
// batch gives (the first lets it settle: under Rosi a fresh monitor's outputs
// per step grow while its window fills), and when the rest would outgrow the
// room at that rate, the room is made once for all of them. Growth by
// doubling would copy the outputs so far into fresh memory at every step,
// which for a batch of a million outputs costs more than feeding them.
//
// When it throws, `taken` is the number of steps fed whole before the one it
// stopped at.
template <typename Engine, typename Output, typename StoredAt>
void feed_batch(Engine& engine, Output& joined, BatchSteps::Index count, const StoredAt& stored_at,
                BatchSteps::Index& taken) {
    using Index = BatchSteps::Index;
    const auto from = [&](Index first) { return [&stored_at, first](Index k) { return stored_at(first + k); }; };
    const Index settled = count / 16;
    const Index probed = count / 8;
    Index part = 0;
    const auto feed = [&](Index first, Index steps, const auto& at) {
        try {
            engine.process_steps(joined, steps, at, part);
        } catch (...) {
            taken = first + part;
            throw;
        }
    };
    feed(0, settled, stored_at);
    const std::size_t before = joined.output_records().size();
    feed(settled, probed - settled, from(settled));
    if (probed > settled) {
        const std::size_t rest = static_cast<std::size_t>(
            static_cast<double>(joined.output_records().size() - before) / static_cast<double>(probed - settled) *
            static_cast<double>(count - probed));
        if (rest > joined.output_room()) reserve_estimated_outputs(joined, rest + rest / 16);
    }
    feed(probed, count - probed, from(probed));
    taken = count;
}

// A batch that ends part-way with an exception (an abort on one step, an
// interruption between steps or inside a naive evaluation) keeps what the
// monitor did: the exception pending for the interpreter gets the output of
// the steps fed whole as its attribute `output`, and a note saying how far
// the batch went. When the engine is left needing a reset, its verdicts are
// no use and nothing is added.
template <typename Output>
void hand_over_partial_output(Output& joined, BatchSteps::Index taken, BatchSteps::Index count,
                              std::span<const BatchSteps::Index> order, bool interrupted) {
    if (taken != 0) joined.set_input(order.empty() ? taken - 1 : order[taken - 1]);
    PyRef raised = PyRef::steal(PyErr_GetRaisedException());
    if (!raised) return;
    std::string note;
    if (interrupted) {
        note = "Monitor.update_batch was interrupted after " + std::to_string(taken) + " of " +
               std::to_string(count) +
               " steps (in time order): the monitor took those steps, their verdicts are in this exception's "
               "'output' attribute, and the other steps were not fed";
    } else {
        note = "Monitor.update_batch stopped at step " + std::to_string(taken + 1) + " of " + std::to_string(count) +
               " (in time order): the verdicts of the " + std::to_string(taken) +
               (taken == 1 ? " step" : " steps") +
               " before it are in this exception's 'output' attribute; the steps after it were not fed";
    }
    // Best effort: when memory is short the exception goes on as it is.
    try {
        PyRef output = new_monitor_output_object(TypedOutput(std::move(joined)));
        PyRef text = new_text(note);
        if (PyObject_SetAttrString(raised.get(), "output", output.get()) < 0 ||
            !PyRef::steal(PyObject_CallMethod(raised.get(), "add_note", "O", text.get()))) {
            PyErr_Clear();
        }
    } catch (...) {
        PyErr_Clear();
    }
    PyErr_SetRaisedException(raised.release());
}

// update_batch(steps): every step is converted before the first reaches the
// engine, so a malformed batch leaves the monitor as it was. The steps go in
// by timestamp (stably), and their entries join into one output whose input
// is the last step in that order.
constexpr Parameters<1> update_batch_parameters{"Monitor.update_batch", {"steps"}};
PyRef update_batch(MonitorRecord& record, const Arguments<1>& arguments) {
    BatchSteps& batch = record.batch;
    // Room for the initial values the batch may release besides its steps.
    const std::size_t released = record.monitor.visit([](const auto& engine) { return engine.released_steps_bound(); });
    StepStore steps = batch.collect(arguments[0], record.signal_cache, released);
    struct Release {
        BatchSteps& batch;
        ~Release() { batch.release(); }
    } release{batch};

    const std::span<const BatchSteps::Index> order = batch.sorted(steps);
    TypedOutput output = record.monitor.visit([&](auto& engine) {
        // The output keeps the converted steps; the order only indexes them.
        decltype(engine.process_step(std::declval<Step<double>>())) joined(std::move(steps));
        // One entry per accepted step, more only while initial values are
        // released; the outputs as the last batch gave them. Reserved room
        // that stays untouched costs no memory, and a block mostly left over
        // is given back below.
        const auto count = static_cast<BatchSteps::Index>(joined.steps().size());
        joined.reserve(count + released, 0);
        reserve_estimated_outputs(joined, batch.expected_outputs(count));
        BatchSteps::Index taken = 0;
        try {
            InterruptionScope interruptible(&python_signal_raised);
            if (order.empty()) {
                feed_batch(engine, joined, count, [](BatchSteps::Index k) { return k; }, taken);
            } else {
                feed_batch(engine, joined, count, [&](BatchSteps::Index k) { return order[k]; }, taken);
            }
        } catch (...) {
            bool interrupted = false;
            try {
                throw;
            } catch (const Interrupted&) {
                interrupted = true;
            } catch (...) {
            }
            set_error_of_current_exception();
            if (!engine.needs_reset()) hand_over_partial_output(joined, taken, count, order, interrupted);
            throw PythonError{};
        }
        if (count != 0) joined.set_input(order.empty() ? count - 1 : order.back());
        batch.record_outputs(count, joined.output_records().size());
        joined.shrink_to_fit();
        return TypedOutput(std::move(joined));
    });
    return new_monitor_output_object(std::move(output));
}

PyRef reset(MonitorRecord& record) {
    record.monitor.visit([](auto& engine) { engine.reset(); });
    return none();
}

// ---- Accessors ----------------------------------------------------------------

// Exclusive: asking the tree refreshes the routing sets of its And, Or and
// Until nodes (to the same content).
PyRef get_signal_identifiers(MonitorRecord& record) {
    const NameSet names = record.monitor.visit([](auto& engine) { return engine.signal_identifiers(); });
    PyRef set = checked_new(PySet_New(nullptr));
    for (const InternedName name : names) {
        PyRef text = new_text(name.view());
        if (PySet_Add(set.get(), text.get()) < 0) throw_pending_error();
    }
    return set;
}

PyRef get_variables(MonitorRecord& record) { return new_variables_object(record.variables); }

PyRef get_specification(MonitorRecord& record) {
    std::string text;
    record.monitor.visit([&](const auto& engine) { engine.formula_text(text); });
    return new_text(text);
}

PyRef get_algorithm(MonitorRecord& record) { return new_text(record.algorithm); }
PyRef get_semantics(MonitorRecord& record) { return new_text(record.semantics); }
PyRef get_signal_interpolation(MonitorRecord& record) { return new_text(record.signal_interpolation); }

PyRef get_synchronization_strategy(MonitorRecord& record) {
    warn_deprecated("get_synchronization_strategy() is deprecated; use get_signal_interpolation()");
    return new_text(record.signal_interpolation);
}

PyRef get_temporal_depth(MonitorRecord& record) {
    const Duration depth = record.monitor.visit([](const auto& engine) { return engine.temporal_depth(); });
    return new_float(duration_to_seconds(depth));
}

PyRef configuration(MonitorRecord& record) {
    return new_text(record.monitor.visit([](const auto& engine) { return configuration_text(engine); }));
}

PyRef representation(MonitorRecord& record) {
    return new_text("Monitor(semantics='" + record.semantics + "', algorithm='" + record.algorithm +
                    "', signal_interpolation='" + record.signal_interpolation + "')");
}

constexpr const char* kGetSynchronizationStrategyDoc =
    "get_synchronization_strategy($self)\n--\n\n"
    "Deprecated alias of get_signal_interpolation().\n"
    "\n"
    "Reports the signal interpolation in force: \"ZeroOrderHold\" or \"Linear\",\n"
    "never \"None\", whichever keyword and text the monitor was built with.";

constexpr const char* kResetDoc =
    "reset($self)\n--\n\n"
    "Return the monitor to its initial state: all internal caches and\n"
    "evaluation buffers are cleared, while the formula, semantics, algorithm,\n"
    "signal interpolation and variables stay as they are.\n"
    "\n"
    "Use it to run one monitor over several independent traces without\n"
    "building it again.\n"
    "\n"
    "Example:\n"
    "    monitor = Monitor(parse_formula('G[0, 5](x > 0.5)'))\n"
    "    for signal, value, timestamp in first_trace:\n"
    "        monitor.update(signal, value, timestamp)\n"
    "    monitor.reset()\n"
    "    for signal, value, timestamp in second_trace:\n"
    "        monitor.update(signal, value, timestamp)";

PyMethodDef monitor_methods[] = {
    method<MonitorClass, Borrow::exclusive, update_parameters, update>(
        "update", "update($self, signal, value, timestamp)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::exclusive, get_signal_identifiers>(
        "get_signal_identifiers", "get_signal_identifiers($self)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::shared, get_variables>("get_variables", "get_variables($self)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::shared, get_specification>("get_specification",
                                                                   "get_specification($self)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::shared, get_algorithm>("get_algorithm", "get_algorithm($self)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::shared, get_semantics>("get_semantics", "get_semantics($self)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::shared, get_synchronization_strategy>("get_synchronization_strategy",
                                                                              kGetSynchronizationStrategyDoc),
    method_noargs<MonitorClass, Borrow::shared, get_signal_interpolation>(
        "get_signal_interpolation", "get_signal_interpolation($self)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::shared, get_temporal_depth>("get_temporal_depth",
                                                                    "get_temporal_depth($self)\n--\n\n"),
    method<MonitorClass, Borrow::exclusive, update_batch_parameters, update_batch>(
        "update_batch", "update_batch($self, steps)\n--\n\n"),
    method_noargs<MonitorClass, Borrow::exclusive, reset>("reset", kResetDoc),
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot monitor_slots[] = {
    {Py_tp_doc, const_cast<char*>("Monitor(formula, semantics=\"DelayedQuantitative\", algorithm=\"Incremental\", "
                                  "synchronization=None, signal_interpolation=None, variables=None, "
                                  "init_signals=None)\n--\n\n")},
    {Py_tp_new, constructor<MonitorClass, new_parameters, new_monitor>()},
    {Py_tp_dealloc, dealloc_slot<MonitorClass>()},
    {Py_tp_str, text_slot<MonitorClass, configuration>()},
    {Py_tp_repr, text_slot<MonitorClass, representation>()},
    {Py_tp_methods, monitor_methods},
    {0, nullptr},
};

PyType_Spec monitor_spec = {
    .name = "wexla_python.wexla_python.Monitor",
    .basicsize = sizeof(Object<MonitorClass>),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = monitor_slots,
};

CreateOnce monitor_type;

}  // namespace

PyTypeObject* MonitorClass::type_object() { return type_from_spec(monitor_type, monitor_spec); }

}  // namespace wexla::python
