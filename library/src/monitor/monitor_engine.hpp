#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "core/variables_context.hpp"
#include "monitor/deep_root.hpp"
#include "monitor/evaluation_buffer.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/monitor_output.hpp"
#include "monitor/signal_synchronizer.hpp"
#include "monitor/sync_step_result.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The running monitor over one output value type: the intake, the root of
// the evaluation (an operator tree or the naive evaluator) and what the
// configuration text shows. Only the monitor build makes one.
//
// Every call that walks the tree (an update, a reset, the accessors below,
// the destruction) runs on a stack deep enough for the formula's nesting:
// the calling thread's when it has enough left, else the engine's own.
template <OutputValueType T>
class MonitorEngine {
public:
    // `start_time` is 0 when there are initial values, else unset until the
    // first sample. `root` must not be null; `nesting_depth` is the levels of
    // the formula it was built from.
    MonitorEngine(SignalSynchronizer synchronizer, std::optional<Duration> start_time,
                  std::unique_ptr<Operator<T>> root, VariablesContext variables, Algorithm algorithm,
                  Semantics semantics, std::size_t nesting_depth)
        : variables_(std::move(variables)),
          synchronizer_(std::move(synchronizer)),
          start_time_(start_time),
          root_(std::move(root), nesting_depth, algorithm, semantics),
          algorithm_(algorithm),
          semantics_(semantics) {}

    // One sample in: its own entry, preceded by one per initial value it
    // released; no entry when it was ignored. The input is kept either way.
    MonitorOutput<T> process_step(const Step<double>& step) {
        MonitorOutput<T> output{step, {}};
        process_step_into(step, output.evaluations);
        return output;
    }

    // The same, appending the entries to `evaluations`, so a batch gathers
    // all its entries in one list.
    //
    // When the root aborts, the sample it was fed is lost, its entry is not
    // appended, and the samples queued behind it are fed first by the next
    // call.
    void process_step_into(const Step<double>& step, std::vector<SyncStepResult<T>>& evaluations) {
        feed(step, evaluations);
    }

    // The same over a caller's buffer: the entries go into its spare entry
    // objects, so steady intake into a buffer cleared between calls
    // allocates nothing.
    void process_step_reusing(const Step<double>& step, EvaluationBuffer<T>& evaluations) { feed(step, evaluations); }

    // Back to the state the build left: the root reset, no last timestamps,
    // an empty queue, every initial value pending, and the start time 0 with
    // initial values or unset without. The tree's structure, the variables
    // with their current values and the choices stay.
    void reset() {
        root_.walk_call([this] { root_->reset(); });
        synchronizer_.reset();
        start_time_ = synchronizer_.initial_values().empty() ? std::nullopt : std::optional(Duration::zero());
    }

    const SignalSynchronizer& synchronizer() const { return synchronizer_; }
    std::optional<Duration> start_time() const { return start_time_; }
    // The root's text, input signals (which also refreshes the routing sets)
    // and temporal depth, and the tree's memory estimate.
    void specification(std::string& out) const {
        root_.walk_call([&] { root_->fmt(out); });
    }
    NameSet signal_identifiers() {
        return root_.walk_call([this] { return root_->get_signal_identifiers(); });
    }
    Duration temporal_depth() const {
        return root_.walk_call([this] { return root_->get_temporal_depth(); });
    }
    std::size_t memory_estimate() const {
        return root_.walk_call([this] { return root_->memory_estimate(); });
    }

    // The root itself: a walk through it runs on the caller's stack, so a
    // deep tree is walked through the members above.
    Operator<T>& root() { return *root_; }
    const Operator<T>& root() const { return *root_; }
    const VariablesContext& variables() const { return variables_; }
    Algorithm algorithm() const { return algorithm_; }
    Semantics semantics() const { return semantics_; }

private:
    // Entries is a vector of SyncStepResult or an EvaluationBuffer: both
    // open an entry with emplace_back(sync_step) and give it back with
    // pop_back().
    //
    // The steady state (nothing queued, no initial value pending) skips the
    // queue: the sample would be queued alone and taken at once.
    template <typename Entries>
    void feed(const Step<double>& step, Entries& evaluations) {
        if (synchronizer_.takes_steps_directly()) {
            const bool accepted = synchronizer_.accept_step(step);
            if (!start_time_) start_time_ = step.timestamp;
            if (accepted) feed_root(step, *start_time_, evaluations);
            return;
        }
        feed_queued(step, evaluations);
    }

    // Kept out of line: the steady state's frame stays small.
    template <typename Entries>
    [[gnu::noinline]] void feed_queued(const Step<double>& step, Entries& evaluations) {
        synchronizer_.ingest_step(step);
        // Unset only while nothing was accepted since the build or a reset,
        // so this sample was accepted.
        if (!start_time_) start_time_ = step.timestamp;
        const Duration start = *start_time_;
        while (synchronizer_.has_pending_step()) feed_root(synchronizer_.take_pending_step(), start, evaluations);
    }

    // One synchronised step through the root into a new entry, without the
    // outputs earlier than `start`. An abort gives the entry back.
    // Inlined in both of feed's paths, so a call into the engine costs one
    // frame besides the root's.
    template <typename Entries>
    [[gnu::always_inline]] void feed_root(const Step<double>& sync_step, Duration start, Entries& evaluations) {
        SyncStepResult<T>& entry = evaluations.emplace_back(sync_step);
        try {
            root_.update(entry.sync_step, entry.outputs);
        } catch (...) {
            evaluations.pop_back();
            throw;
        }
        if (!start.is_zero() && has_output_before(entry.outputs, start)) [[unlikely]] {
            std::erase_if(entry.outputs, [start](const Step<T>& o) { return o.timestamp < start; });
        }
    }

    // A plain scan: usually one output or none, none of them early.
    static bool has_output_before(const std::vector<Step<T>>& outputs, Duration start) {
        for (const Step<T>& o : outputs) {
            if (o.timestamp < start) return true;
        }
        return false;
    }

    // Declared in reverse order of destruction: the tree goes first, then
    // the intake state, then the engine's hold on the variables.
    VariablesContext variables_;
    SignalSynchronizer synchronizer_;
    std::optional<Duration> start_time_;
    DeepRoot<T> root_;
    Algorithm algorithm_;
    Semantics semantics_;
};

}  // namespace wexla
