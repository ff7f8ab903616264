#pragma once

#include <Python.h>

#include <string>

#include "batch_steps.hpp"
#include "core/variables_context.hpp"
#include "monitor_output_class.hpp"
#include "signal_cache.hpp"
#include "typed_monitor.hpp"

namespace wexla::python {

// The native record of a Monitor object.
struct MonitorRecord {
    TypedMonitor monitor;
    // The texts the caller chose, kept for the accessors and the repr; the
    // interpolation is the one in force ("ZeroOrderHold" or "Linear"),
    // whichever keyword chose it.
    std::string semantics;
    std::string algorithm;
    std::string signal_interpolation;
    // One more hold on the context that the engine's variable comparisons
    // read, for get_variables.
    VariablesContext variables;
    SignalCache signal_cache;
    // Scratch storage of update_batch, reused from batch to batch.
    BatchSteps batch;
    // Last: it goes first, while the engine whose outputs it holds is there.
    ReusedOutputObject update_output;
};

// The Python class Monitor, bound to the thread that made each object (its
// variables context and the names it interns are single-thread structures).
struct MonitorClass {
    using Record = MonitorRecord;
    static constexpr const char* name = "Monitor";
    static constexpr const char* record_name = "wexla_python::Monitor";
    static PyTypeObject* type_object();
};

inline PyTypeObject* monitor_type_object() { return MonitorClass::type_object(); }

}  // namespace wexla::python
