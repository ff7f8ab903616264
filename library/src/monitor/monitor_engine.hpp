#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "core/interned_name.hpp"
#include "core/interruption.hpp"
#include "core/step.hpp"
#include "core/variables_context.hpp"
#include "monitor/deep_root.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/monitor_output.hpp"
#include "monitor/signal_synchronizer.hpp"
#include "monitor/sync_step_result.hpp"
#include "monitor/update_guard.hpp"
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
//
// A sample the root fails on is lost for the whole tree, never for some of
// its nodes only: the update guard sends a sample that could abort (a
// variable missing, a time near the largest Duration) to a copy of the tree,
// and the naive evaluator undoes a failed update itself. A failure the guard
// cannot foresee (memory that cannot be had part-way through the tree or the
// output) leaves the engine refusing every update until `reset`, rather than
// answering from a tree that holds half a sample.
template <OutputValueType T>
class MonitorEngine {
public:
    using Value = T;
    using Index = typename MonitorOutput<T>::Index;

    // `start_time` is 0 when there are initial values, else unset until the
    // first sample. `root` must not be null; `nesting_depth` is the levels of
    // the formula it was built from.
    // `guard` says which samples the root may take without a copy (the
    // default clears all); a naive root undoes its failed updates itself.
    MonitorEngine(SignalSynchronizer synchronizer, std::optional<Duration> start_time,
                  std::unique_ptr<Operator<T>> root, VariablesContext variables, Algorithm algorithm,
                  Semantics semantics, std::size_t nesting_depth, UpdateGuard guard = {})
        : variables_(std::move(variables)),
          synchronizer_(std::move(synchronizer)),
          start_time_(start_time),
          root_(std::move(root), nesting_depth, algorithm, semantics),
          guard_(algorithm == Algorithm::Naive ? UpdateGuard::clearing_nothing() : std::move(guard)),
          plain_(algorithm != Algorithm::Naive),
          algorithm_(algorithm),
          semantics_(semantics) {}

    // One sample in: its own entry, preceded by one per initial value it
    // released; no entry when it was ignored. The input is kept either way.
    MonitorOutput<T> process_step(const Step<double>& step) {
        MonitorOutput<T> output(step);
        process_step(output, 0, step);
        return output;
    }

    // The same for the step stored at `stored` in `output`, whose entries
    // join those already there: a batch converts its samples into one
    // output's store and feeds them from there, so all its entries gather in
    // one output without a copy of the steps.
    //
    // When the root aborts, the sample it was fed is lost for every node, no
    // entry is added for it, and the samples queued behind it are fed first
    // by the next call. When the interruption check installed by the caller
    // stops a naive evaluation, the sample is not taken at all: the engine is
    // as before the call.
    void process_step(MonitorOutput<T>& output, Index stored) {
        process_step(output, stored, output.steps()[stored]);
    }
    // The same for a caller that holds the stored step in hand as well:
    // `step` reads the same as the step stored at `stored`. A single update
    // (its sample is its output's step 0) so spares reading it back.
    void process_step(MonitorOutput<T>& output, Index stored, const Step<double>& step) {
        if (!plain_) [[unlikely]] return process_step_otherwise(output, stored, step);
        feed(step, stored, output);
    }

    // process_step(output, stored_at(k)) for k = 0 .. count-1, in that
    // order: a batch's steps, with the stack looked at once for all of them.
    // Every kStepsPerPoll steps (every step for the naive algorithm) it asks
    // the installed interruption check whether to stop, and then throws
    // Interrupted before the next step. Whenever it throws, `taken` is the
    // number of steps fed whole before the one it stopped at (which, when the
    // root aborted on it, is lost); when it returns, `taken` is `count`.
    // Flattened: per step the intake's lookups and the output's appends are a
    // few instructions each, which a build that inlines less than -O3 would
    // leave as calls. (The queued path and the move to another stack stay
    // out of line: they are noinline.)
    static constexpr Index kStepsPerPoll = 4096;
    template <typename StoredAt>
    [[gnu::flatten]] void process_steps(MonitorOutput<T>& output, Index count, StoredAt&& stored_at, Index& taken) {
        if (needs_reset_) [[unlikely]] refuse_update();
        Index k = 0;
        try {
            if (plain_ && root_.covers_updates_here()) [[likely]] {
                for (Index polled = kStepsPerPoll; k < count; polled += kStepsPerPoll) {
                    if (k != 0) poll_interruption();
                    for (const Index end = polled < count ? polled : count; k < end; ++k) {
                        const Index stored = stored_at(k);
                        feed<RootCall::here>(output.steps()[stored], stored, output);
                    }
                }
            } else {
                for (; k < count; ++k) {
                    if (k != 0 && (algorithm_ == Algorithm::Naive || k % kStepsPerPoll == 0)) poll_interruption();
                    process_step(output, stored_at(k));
                }
            }
        } catch (...) {
            taken = k;
            throw;
        }
        taken = count;
    }

    template <typename StoredAt>
    void process_steps(MonitorOutput<T>& output, Index count, StoredAt&& stored_at) {
        Index taken = 0;
        process_steps(output, count, std::forward<StoredAt>(stored_at), taken);
    }

    // Whether an earlier update failed part-way in a way that left the tree
    // or the output incomplete; every update is then refused until `reset`.
    bool needs_reset() const { return needs_reset_; }

    // The steps that feeding more samples adds besides the samples
    // themselves, each with an entry of its own: the initial values still
    // pending. A batch reserves room for them.
    std::size_t released_steps_bound() const { return synchronizer_.pending_initial_values().size(); }

    // Back to the state the build left: the root reset, no last timestamps,
    // an empty queue, every initial value pending, and the start time 0 with
    // initial values or unset without. The tree's structure, the variables
    // with their current values and the choices stay.
    void reset() {
        root_.walk_call([this] { root_->reset(); });
        synchronizer_.reset();
        start_time_ = synchronizer_.initial_values().empty() ? std::nullopt : std::optional(Duration::zero());
        needs_reset_ = false;
        plain_ = algorithm_ != Algorithm::Naive;
    }

    const SignalSynchronizer& synchronizer() const { return synchronizer_; }
    std::optional<Duration> start_time() const { return start_time_; }
    // The root's text, input signals (which also refreshes the routing sets)
    // and temporal depth, and the tree's memory estimate.
    void formula_text(std::string& out) const {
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
    // How feed_root reaches the root: `checked` looks at the stack first;
    // `here` is for a caller that has seen it cover updates from its own
    // frame, where feed_root is inlined.
    enum class RootCall { checked, here };

    // The steady state (nothing queued, no initial value pending) skips the
    // queue: the sample would be queued alone and taken at once.
    template <RootCall call = RootCall::checked>
    [[gnu::always_inline]] void feed(const Step<double>& step, Index stored, MonitorOutput<T>& output) {
        if (synchronizer_.takes_steps_directly()) {
            const bool accepted = synchronizer_.accept_step(step);
            if (!start_time_) start_time_ = step.timestamp;
            if (accepted) feed_root<call>(step, stored, *start_time_, output);
            return;
        }
        feed_queued(step, stored, output);
    }

    // Kept out of line: the steady state's frame stays small. The steps taken
    // from the queue (released initial values, samples left by an aborted
    // call) are added to the output's store; the last one is the call's own
    // sample when it was accepted, which is stored already. (A step left by
    // an abort that equals the sample in every stored field may share its
    // place: the entry reads the same either way.)
    [[gnu::noinline]] void feed_queued(const Step<double>& step, Index stored, MonitorOutput<T>& output) {
        // The intake may fail to grow part-way through a release of initial
        // values, leaving them neither pending nor queued.
        try {
            synchronizer_.ingest_step(step);
        } catch (const std::bad_alloc&) {
            mark_needs_reset();
            throw;
        }
        // A naive evaluation stopped here could not be undone at the intake
        // (the queue has moved on): the queued steps go through whole.
        InterruptionScope whole(nullptr);
        // Unset only while nothing was accepted since the build or a reset,
        // so this sample was accepted.
        if (!start_time_) start_time_ = step.timestamp;
        const Duration start = *start_time_;
        while (synchronizer_.has_pending_step()) {
            const Step<double> sync_step = synchronizer_.take_pending_step();
            const bool own = !synchronizer_.has_pending_step() && sync_step.signal == step.signal &&
                             sync_step.timestamp == step.timestamp &&
                             std::bit_cast<std::uint64_t>(sync_step.value) == std::bit_cast<std::uint64_t>(step.value);
            feed_root(sync_step, own ? stored : output.steps().add(sync_step), start, output);
        }
    }

    // process_step for an engine that needs a reset, or whose root is naive.
    [[gnu::noinline]] void process_step_otherwise(MonitorOutput<T>& output, Index stored, const Step<double>& step) {
        if (needs_reset_) refuse_update();
        feed_undoable(step, stored, output);
    }

    void mark_needs_reset() {
        needs_reset_ = true;
        plain_ = false;
    }

    // feed for a root that undoes a failed update itself (the naive
    // evaluator), whose evaluation the caller's interruption check may stop
    // part-way: the intake then forgets the sample again, so the engine is as
    // before the call and the caller may feed the sample anew.
    [[gnu::noinline]] void feed_undoable(const Step<double>& step, Index stored, MonitorOutput<T>& output) {
        const std::optional<Duration> last = synchronizer_.last_timestamp(step.signal);
        const std::optional<Duration> start = start_time_;
        try {
            feed(step, stored, output);
        } catch (const Interrupted&) {
            synchronizer_.restore_last_timestamp(step.signal, last);
            start_time_ = start;
            throw;
        }
    }

    // One synchronised step through the root, its outputs gathered in the
    // engine's own list (whose room stays from call to call) and then added
    // to `output` as the entry of `stored`, without those earlier than
    // `start`. An abort adds nothing.
    // Inlined in both of feed's paths, so a call into the engine costs one
    // frame besides the root's.
    template <RootCall call = RootCall::checked>
    [[gnu::always_inline]] void feed_root(const Step<double>& sync_step, Index stored, Duration start,
                                          MonitorOutput<T>& output) {
        root_outputs_.clear();
        if (!guard_.clears_at_once(sync_step)) [[unlikely]] return feed_root_checked(sync_step, stored, start, output);
        try {
            if constexpr (call == RootCall::here) {
                root_.update_here(sync_step, root_outputs_);
            } else {
                root_.update(sync_step, root_outputs_);
            }
            output.add_evaluation(stored, root_outputs_, start);
        } catch (...) {
            // The guard cleared the sample, so this is memory that could not be
            // had, part-way through: which nodes hold the sample is unknown.
            mark_needs_reset();
            throw;
        }
    }

    // A sample the guard did not clear at once: the naive evaluator undoes
    // a failed update itself, a sample the whole check clears goes to the
    // tree as in feed_root, and any other goes to a copy of the tree, which
    // takes it whole or not at all. Only the entry, added once the tree holds
    // the sample, can still fail.
    [[gnu::noinline]] void feed_root_checked(const Step<double>& sync_step, Index stored, Duration start,
                                             MonitorOutput<T>& output) {
        if (algorithm_ == Algorithm::Naive) {
            root_.update(sync_step, root_outputs_);
        } else if (guard_.clears(sync_step, variables_)) {
            try {
                root_.update(sync_step, root_outputs_);
            } catch (...) {
                mark_needs_reset();
                throw;
            }
        } else {
            root_.update_copy(sync_step, root_outputs_);
        }
        try {
            output.add_evaluation(stored, root_outputs_, start);
        } catch (...) {
            mark_needs_reset();
            throw;
        }
    }

    [[noreturn, gnu::cold, gnu::noinline]] static void refuse_update() {
        fatal("Monitor cannot take samples until reset(): an earlier update failed part-way through and left "
              "its evaluation state incomplete");
    }

    // Declared in reverse order of destruction: the tree goes first, then
    // the intake state, then the engine's hold on the variables.
    VariablesContext variables_;
    SignalSynchronizer synchronizer_;
    std::optional<Duration> start_time_;
    DeepRoot<T> root_;
    UpdateGuard guard_;
    bool needs_reset_ = false;
    // Neither naive nor needing a reset: updates take the common path.
    bool plain_;
    Algorithm algorithm_;
    Semantics semantics_;
    std::vector<Step<T>> root_outputs_;
};

}  // namespace wexla
