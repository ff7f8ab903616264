#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "core/small_vector.hpp"
#include "core/step.hpp"
#include "monitor/reading_iterator.hpp"
#include "monitor/step_store.hpp"
#include "monitor/sync_step_result.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The result of one call into a running monitor: the step the caller handed
// in (present even when the engine ignored it; absent only for an empty
// batch) and one entry per synchronised step processed during the call,
// oldest first. Never changed once returned.
//
// Kept flat: the call's steps in one StepStore, the outputs of all entries
// in one array in entry order, and per entry only the index of its step and
// the end of its outputs. An entry costs 8 bytes besides its step and output
// records, and a call that gives one entry with at most two outputs (a
// single update, nearly always) allocates nothing.
template <OutputValueType T>
class MonitorOutput {
public:
    using Index = StepStore::Index;
    class Evaluations;

    MonitorOutput() = default;
    // An output over steps stored beforehand (a batch's converted samples).
    explicit MonitorOutput(StepStore steps) noexcept : steps_(std::move(steps)) {}
    // An output of one call whose input, `input`, is its step 0.
    explicit MonitorOutput(const Step<double>& input) noexcept : steps_(input), input_(0) {}

    // Back to the output that the constructor above makes, keeping the room
    // of the entries and outputs held before for those of the next call.
    void restart(const Step<double>& input) {
        steps_.restart(input);
        input_ = 0;
        entries_.clear();
        outputs_.clear();
    }

    std::optional<Step<double>> input() const {
        if (input_ == kNoStep) return std::nullopt;
        return steps_[input_];
    }

    // The entries, as SyncStepResult views into this output. Not for a
    // temporary output, which would leave the views dangling.
    Evaluations evaluations() const& { return Evaluations(*this); }
    Evaluations evaluations() const&& = delete;

    // The outputs of every entry, entries in order and each entry's outputs
    // in the order the root returned them.
    std::span<const OutputRecord<T>> output_records() const { return {outputs_.data(), outputs_.size()}; }

    // The steps referred to, for adding the ones an entry or the input needs.
    StepStore& steps() { return steps_; }
    const StepStore& steps() const { return steps_; }

    void set_input(Index step) { input_ = step; }

    // A new last entry for the stored step `step`, with those of `outputs`
    // that are not earlier than `start`, in their order. Changes nothing when
    // it cannot grow.
    // Inlined: the engine adds one entry per step it feeds.
    [[gnu::always_inline]] void add_evaluation(Index step, std::span<const Step<T>> outputs,
                                               Duration start = Duration::zero()) {
        entries_.ensure_room(1);
        outputs_.ensure_room(outputs.size());
        if (start.is_zero()) {
            for (const Step<T>& o : outputs) outputs_.append_unchecked(OutputRecord<T>::of(o.timestamp, o.value));
        } else {
            for (const Step<T>& o : outputs) {
                if (o.timestamp >= start) outputs_.append_unchecked(OutputRecord<T>::of(o.timestamp, o.value));
            }
        }
        entries_.append_unchecked({step, static_cast<Index>(outputs_.size())});
    }
    // The same for a step not stored yet.
    void add_evaluation(const Step<double>& sync_step, std::span<const Step<T>> outputs) {
        add_evaluation(steps_.add(sync_step), outputs);
    }

    // Room for this many more entries and outputs; see SmallVector.
    void reserve(std::size_t evaluations, std::size_t outputs) {
        entries_.reserve(entries_.size() + evaluations);
        outputs_.reserve(outputs_.size() + outputs);
    }
    // Outputs that fit in the room reserved beyond those held.
    std::size_t output_room() const { return outputs_.capacity() - outputs_.size(); }
    // Gives back the room reserved beyond what was used.
    void shrink_to_fit() {
        steps_.shrink_to_fit();
        entries_.shrink_to_fit();
        outputs_.shrink_to_fit();
    }

private:
    static constexpr Index kNoStep = UINT32_MAX;  // a store never holds that many steps

    struct Entry {
        Index step;
        Index outputs_end;  // its outputs end here in outputs_; they begin where the previous entry's end
    };

    SyncStepResult<T> evaluation(std::size_t i) const {
        const Index first = i == 0 ? 0 : entries_[i - 1].outputs_end;
        const Index last = entries_[i].outputs_end;
        return {steps_[entries_[i].step], OutputSteps<T>({outputs_.data() + first, outputs_.data() + last})};
    }

    StepStore steps_;
    Index input_ = kNoStep;
    SmallVector<Entry, 1> entries_;
    SmallVector<OutputRecord<T>, 2> outputs_;
};

// The entries of a MonitorOutput, oldest first, each read as a
// SyncStepResult (made on each access).
template <OutputValueType T>
class MonitorOutput<T>::Evaluations {
public:
    using iterator = ReadingIterator<Evaluations, SyncStepResult<T>>;

    explicit Evaluations(const MonitorOutput& output) : output_(&output) {}

    std::size_t size() const { return output_->entries_.size(); }
    bool empty() const { return output_->entries_.empty(); }
    SyncStepResult<T> operator[](std::size_t i) const {
        if (i >= size()) fatal("Out of bounds access");
        return read(i);
    }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

private:
    friend iterator;
    SyncStepResult<T> read(std::size_t i) const { return output_->evaluation(i); }

    const MonitorOutput* output_;
};

}  // namespace wexla
