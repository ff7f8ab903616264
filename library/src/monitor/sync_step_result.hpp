#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "operators/output_value.hpp"
#include "operators/step.hpp"

namespace wexla {

// An output step as a monitor output keeps it: its time and value. Every
// output of the tree has the signal "output" and holds until further notice
// (the Operator contract), so neither is kept. 16 bytes for bool, 24 for f64,
// 32 for an interval, where a Step takes 56 or 64.
template <OutputValueType T>
struct OutputRecord {
    std::uint64_t secs;
    std::uint32_t nanos;
    T value;

    static OutputRecord of(const Step<T>& step) { return {step.timestamp.secs, step.timestamp.nanos, step.value}; }
    Duration timestamp() const { return {secs, nanos}; }
    Step<T> step() const { return output_step(value, timestamp()); }
};

// The outputs of one synchronised step, in the order the root returned them,
// read as Steps (made on each access; the view keeps only records).
template <OutputValueType T>
class OutputSteps {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Step<T>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Step<T>;

        iterator() = default;
        explicit iterator(const OutputRecord<T>* at) : at_(at) {}
        Step<T> operator*() const { return at_->step(); }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const iterator&) const = default;

    private:
        const OutputRecord<T>* at_ = nullptr;
    };

    OutputSteps() = default;
    explicit OutputSteps(std::span<const OutputRecord<T>> records) : records_(records) {}

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    Step<T> operator[](std::size_t i) const {
        if (i >= records_.size()) fatal("Out of bounds access");
        return records_[i].step();
    }
    iterator begin() const { return iterator(records_.data()); }
    iterator end() const { return iterator(records_.data() + records_.size()); }
    std::span<const OutputRecord<T>> records() const { return records_; }

private:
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
