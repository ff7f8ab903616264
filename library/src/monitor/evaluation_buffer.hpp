#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/fatal_error.hpp"
#include "core/step.hpp"
#include "monitor/sync_step_result.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The entries of one or more engine calls (one per synchronised step) in
// storage that outlives them: `clear` forgets the entries but keeps every
// entry object with its `outputs` vector, so a caller that clears and refills
// the same buffer call after call allocates nothing once the buffer has seen
// its largest call.
//
// Entries beyond `size()` are spare: their contents are stale and never
// shown.
template <OutputValueType T>
class EvaluationBuffer {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Oldest first.
    std::span<const SyncStepResult<T>> entries() const { return {entries_.data(), size_}; }
    const SyncStepResult<T>* begin() const { return entries_.data(); }
    const SyncStepResult<T>* end() const { return entries_.data() + size_; }
    const SyncStepResult<T>& operator[](std::size_t i) const {
        if (i >= size_) fatal("Out of bounds access");
        return entries_[i];
    }

    // Entry objects held, in use or spare.
    std::size_t capacity() const { return entries_.size(); }

    void clear() { size_ = 0; }

    // A new entry for `sync_step` with no outputs, made from a spare entry
    // when there is one (its outputs keep their capacity).
    SyncStepResult<T>& emplace_back(const Step<double>& sync_step) {
        if (size_ == entries_.size()) [[unlikely]] entries_.emplace_back();
        SyncStepResult<T>& entry = entries_[size_];
        entry.sync_step = sync_step;
        entry.outputs.clear();
        ++size_;
        return entry;
    }

    // Gives back the newest entry (it becomes spare).
    void pop_back() {
        if (size_ == 0) fatal("Out of bounds access");
        --size_;
    }

private:
    std::vector<SyncStepResult<T>> entries_;
    std::size_t size_ = 0;
};

}  // namespace wexla
