#pragma once

#include <cstddef>
#include <span>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "core/timestamped.hpp"
#include "monitor/reading_iterator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// An output step as a monitor output keeps it: its time and value. Every
// output of the tree has the signal "output" and holds until further notice
// (the Operator contract), so neither is kept. 16 bytes for bool, 24 for f64,
// 32 for an interval, where a Step takes 56 or 64.
template <OutputValueType T>
using OutputRecord = Timestamped<T>;
static_assert(sizeof(OutputRecord<bool>) == 16 && sizeof(OutputRecord<double>) == 24 &&
              sizeof(OutputRecord<RobustnessInterval>) == 32);

// The outputs of one synchronised step, in the order the root returned them,
// read as Steps (made on each access; the view keeps only records).
template <OutputValueType T>
class OutputSteps {
public:
    using iterator = ReadingIterator<OutputSteps, Step<T>>;

    OutputSteps() = default;
    explicit OutputSteps(std::span<const OutputRecord<T>> records) : records_(records) {}

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    Step<T> operator[](std::size_t i) const {
        if (i >= records_.size()) fatal("Out of bounds access");
        return read(i);
    }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, records_.size()); }
    std::span<const OutputRecord<T>> records() const { return records_; }

private:
    friend iterator;
    Step<T> read(std::size_t i) const { return output_step(records_[i].value, records_[i].timestamp()); }

    std::span<const OutputRecord<T>> records_;
};

// One synchronised input step (an accepted sample, or an initial value
// released at time 0) and the outputs the root returned for it, in the order
// it returned them, without those earlier than the monitor's start time.
// Under Rosi one time may appear more than once: a later entry refines an
// earlier one.
//
// A view into the MonitorOutput it was read from, valid while that lives.
template <OutputValueType T>
struct SyncStepResult {
    Step<double> sync_step;
    OutputSteps<T> outputs;
};

}  // namespace wexla
