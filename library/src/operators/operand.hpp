#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/input_horizon.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/routing_set.hpp"
#include "operators/settled_frontier.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// --- Held samples ------------------------------------------------------------

// The sample where it holds at t, a time not earlier than its timestamp
// (zero-order hold): null once its validity has ended.
template <typename T>
const Step<T>* held_sample(const Step<T>& sample, Duration t) {
    return t < sample.valid_until ? &sample : nullptr;
}

// The same for a sample that may be missing (null).
template <typename T>
const Step<T>* held_sample(const Step<T>* sample, Duration t) {
    return sample != nullptr ? held_sample(*sample, t) : nullptr;
}

// The same for an operand whose child has reported up to `latest`: null
// also at a time beyond it, or while the child has reported nothing.
template <typename T>
const Step<T>* held_sample(std::optional<Duration> latest, const Step<T>* sample, Duration t) {
    if (!latest || t > *latest) return nullptr;
    return held_sample(sample, t);
}

// The sample of `cache` that holds at t, given `after`, the index of the
// first sample later than t: the one before it, if it still holds there.
template <typename T>
const Step<T>* held_sample_before(const RingBuffer<T>& cache, std::size_t after, Duration t) {
    return after > 0 ? held_sample(cache[after - 1], t) : nullptr;
}

// --- The operand -------------------------------------------------------------

// How far one child has reported: the latest timestamp of its outputs and
// the latest timestamp of a settled one (every bool and f64 output; an
// interval once its bounds are equal). None until the child returns one.
struct OperandMarks {
    std::optional<Duration> latest;
    std::optional<Duration> settled;

    // Takes one call's outputs in: latest from the last of them (a child
    // lists its outputs in time order), settled from every settled one.
    template <OutputValueType T>
    void take(const std::vector<Step<T>>& outputs) {
        if (outputs.empty()) return;
        raise(latest, outputs.back().timestamp);
        for (const Step<T>& o : outputs) {
            if (OutputValue<T>::is_settled(o.value)) raise(settled, o.timestamp);
        }
    }

    // The latest time, 0 while the child has reported nothing.
    Duration latest_or_zero() const { return latest.value_or(Duration::zero()); }

private:
    static void raise(std::optional<Duration>& mark, Duration t) { mark = mark ? later_of(*mark, t) : t; }
};

// The earlier of two operands' latest times: how far both children have
// reported. None while either child has reported nothing.
inline std::optional<Duration> both_known_until(const OperandMarks& left, const OperandMarks& right) {
    if (!left.latest || !right.latest) return std::nullopt;
    return std::min(*left.latest, *right.latest);
}

// One operand of a composite node: the owned child, the child's outputs
// taken in and not yet pruned, the marks of how far it has reported, and
// the list its outputs of the current call land in.
template <OutputValueType T>
struct Operand {
    explicit Operand(std::unique_ptr<Operator<T>> operand)
        : child(std::move(operand)),
          depth(child->get_temporal_depth()),
          fixed_delays(child->has_fixed_decision_delays() ? std::optional(child->decision_delays()) : std::nullopt) {}

    // A deep copy: the child is cloned with its whole state. The output list
    // holds nothing between calls and is not copied.
    Operand(const Operand& other)
        : child(other.child->clone_box()),
          depth(other.depth),
          fixed_delays(other.fixed_delays),
          cache(other.cache),
          marks(other.marks),
          horizon(other.horizon) {}
    Operand& operator=(const Operand&) = delete;
    Operand(Operand&&) noexcept = default;
    Operand& operator=(Operand&&) noexcept = default;
    ~Operand() = default;

    // The child's outputs for `step`, taken into the marks. The list lives
    // until the next call. Only the interval mode reads how far the child's
    // inputs have arrived, so only it follows them (`kFollowInputs`).
    template <bool kFollowInputs = false>
    const std::vector<Step<T>>& collect(const Step<double>& step) {
        outputs.clear();
        child->update(step, outputs);
        marks.take(outputs);
        if constexpr (kFollowInputs) horizon.take(step);
        return outputs;
    }

    // The child's decision delays, asked of the child unless they are fixed.
    std::pair<Duration, Duration> delays() const { return fixed_delays ? *fixed_delays : child->decision_delays(); }

    // Whether the child's delays are fixed and, shifted by each of `shifts`,
    // still fit: a parent that adds no more than those to them has fixed
    // delays too.
    bool fixed_delays_fit(std::initializer_list<Duration> shifts) const {
        if (!fixed_delays) return false;
        Duration sum;
        for (const Duration shift : shifts) {
            if (!add_fits(fixed_delays->first, shift, sum) || !add_fits(fixed_delays->second, shift, sum)) return false;
        }
        return true;
    }

    std::unique_ptr<Operator<T>> child;
    Duration depth;  // the child's temporal depth, fixed when it is built
    // The child's decision delays when it has fixed ones, asked once here.
    std::optional<std::pair<Duration, Duration>> fixed_delays;
    RingBuffer<T> cache;
    OperandMarks marks;
    InputHorizon horizon;  // how far the child's inputs have arrived
    std::vector<Step<T>> outputs;  // the child's outputs of the current call; storage reused
};

// An operand of a two-child node (And, Or, Until), which reaches its child
// only with the steps of the signals the child's subtree reads.
template <OutputValueType T>
struct RoutedOperand : Operand<T> {
    using Operand<T>::Operand;

    // The child's outputs for `step`: none, without a call, when its routing
    // set holds neither the step's signal nor nothing at all.
    template <bool kFollowInputs = false>
    const std::vector<Step<T>>& route(const Step<double>& step) {
        if (signals.routes(step.signal)) return this->template collect<kFollowInputs>(step);
        this->outputs.clear();
        return this->outputs;
    }

    RoutingSet signals;  // the input signals the child's subtree reads
};

// Fills both routing sets from the children and returns every name of both.
// Names are only ever added.
template <OutputValueType T>
NameSet collect_signal_identifiers(RoutedOperand<T>& left, RoutedOperand<T>& right) {
    left.signals.add(left.child->get_signal_identifiers());
    left.horizon.add(left.signals.names());
    right.signals.add(right.child->get_signal_identifiers());
    right.horizon.add(right.signals.names());
    NameSet names = left.signals.names();
    names.insert(right.signals.names().begin(), right.signals.names().end());
    return names;
}

// --- Unknown and provisional values ------------------------------------------

// An operand's value where it has no usable sample: false, NaN (which the f64
// minimum and maximum ignore) or (-inf, +inf): anything is possible.
template <OutputValueType T>
constexpr T unknown_value() {
    return OutputValue<T>::provisional(OutputValue<T>::top(), false, false);
}

// "Held, else unknown": what an evaluation reads of an operand at a time,
// `read` of the sample that holds there (found by held_sample), and
// unknown_value where none does (null). `read` may return an optional (none
// where it cannot read the sample); unknown_value is then present.
template <OutputValueType T, typename Read>
auto read_or_unknown(const Step<T>* held, Read&& read) -> decltype(read(*held)) {
    if (held == nullptr) return unknown_value<T>();
    return read(*held);
}

// The value of the sample that holds at t as it is, unknown where none does.
template <OutputValueType T>
T held_or_unknown(const Step<T>* sample, Duration t) {
    return read_or_unknown(held_sample(sample, t), [](const Step<T>& held) { return held.value; });
}

// The same for an operand whose child has reported up to `latest`: unknown
// also beyond it.
template <OutputValueType T>
T held_or_unknown(std::optional<Duration> latest, const Step<T>* sample, Duration t) {
    return read_or_unknown(held_sample(latest, sample, t), [](const Step<T>& held) { return held.value; });
}

// v, an operand's value at t, where its child has reported up to t; unknown
// beyond `latest`.
template <OutputValueType T>
T reported_or_unknown(Duration latest, Duration t, const T& v) {
    return t <= latest ? v : unknown_value<T>();
}

// Only the upper bound kept: what a conjunction with v can still reach when
// v's lower bound is not final. (-inf, hi) for intervals, false for bool, v
// itself for f64.
template <OutputValueType T>
constexpr T upper_only_value(const T& v) {
    return OutputValue<T>::provisional(v, false, true);
}

// A child's output v for time x as far as the child has reported up to
// `reached`: each bound whose final time, x + d0 or x + d1 of the child's
// decision delays, lies beyond `reached` is widened. Both sums are formed
// (lower first) and may abort with "overflow when adding durations".
template <OutputValueType T>
T widened_by_delays(const T& v, Duration x, std::pair<Duration, Duration> delays, Duration reached) {
    const Duration lower_due = x + delays.first;
    const Duration upper_due = x + delays.second;
    return OutputValue<T>::provisional(v, lower_due <= reached, upper_due <= reached);
}

// As widened_by_delays, without aborting: none where a sum does not fit.
template <OutputValueType T>
std::optional<T> widened_by_delays_if_fits(const T& v, Duration x, std::pair<Duration, Duration> delays,
                                           Duration reached) {
    Duration lower_due;
    Duration upper_due;
    if (!add_fits(x, delays.first, lower_due) || !add_fits(x, delays.second, upper_due)) return std::nullopt;
    return OutputValue<T>::provisional(v, lower_due <= reached, upper_due <= reached);
}

// The last output time of the operand's child that its inputs make final
// (input_frontier); none before the child has reported.
template <OutputValueType T>
std::optional<Duration> operand_input_frontier(const Operand<T>& operand) {
    if (!operand.marks.latest) return std::nullopt;
    return input_frontier(operand.horizon.reached(), operand.depth, *operand.marks.latest);
}

// Of two frontiers, each of which bounds final outputs, the later one.
inline std::optional<Duration> later_frontier(std::optional<Duration> a, std::optional<Duration> b) {
    if (!a) return b;
    if (!b) return a;
    return later_of(*a, *b);
}

// What the interval evaluations know of one operand in a call: how far its
// child has reported, how far its outputs are final, and the child's
// decision delays of this call.
struct OperandReach {
    Duration latest;
    std::optional<Duration> frontier;
    std::pair<Duration, Duration> delays;
};

// For a child that has reported (marks.latest present), of temporal depth
// `depth`: its outputs are final no later than its revision reach behind
// its latest time.
inline OperandReach reach_of(const OperandMarks& marks, std::pair<Duration, Duration> delays, Duration depth) {
    return {*marks.latest, settled_frontier(marks.settled, *marks.latest, revision_reach(delays, depth)), delays};
}

// The same from the operand itself, which also knows how far the child's
// inputs have arrived: its outputs are final up to its depth behind that
// (InputHorizon), whatever it has settled.
template <OutputValueType T>
OperandReach reach_of(const Operand<T>& operand, std::pair<Duration, Duration> delays) {
    OperandReach reach = reach_of(operand.marks, delays, operand.depth);
    reach.frontier = later_frontier(reach.frontier, operand_input_frontier(operand));
    return reach;
}

// The value at t of an operand sample that holds at t, for the interval
// evaluations: at the sample's own timestamp, and at any t up to the
// operand's frontier, the value as it is; beyond, only the bounds whose
// final time the child has reached are kept.
template <OutputValueType T>
T value_at(const Step<T>& sample, Duration t, const OperandReach& reach) {
    if (sample.timestamp >= t || within_frontier(t, reach.frontier)) return sample.value;
    return widened_by_delays(sample.value, t, reach.delays, reach.latest);
}

// As value_at, without aborting: none where a sum does not fit.
template <OutputValueType T>
std::optional<T> value_at_if_fits(const Step<T>& sample, Duration t, const OperandReach& reach) {
    if (sample.timestamp >= t || within_frontier(t, reach.frontier)) return sample.value;
    return widened_by_delays_if_fits(sample.value, t, reach.delays, reach.latest);
}

// The value at t of an operand whose last sample at or before t is `sample`
// (null when none), for the interval evaluations: value_at where the sample
// holds at t and the child has reported up to t, else none.
template <OutputValueType T>
std::optional<T> operand_value_at(const OperandReach& reach, const Step<T>* sample, Duration t) {
    const Step<T>* held = held_sample(reach.latest, sample, t);
    if (held == nullptr) return std::nullopt;
    return value_at(*held, t, reach);
}

// The same, unknown instead of none.
template <OutputValueType T>
T held_or_unknown(const OperandReach& reach, const Step<T>* sample, Duration t) {
    return read_or_unknown(held_sample(reach.latest, sample, t),
                           [&](const Step<T>& held) { return value_at(held, t, reach); });
}

// As held_or_unknown, without aborting: none where a widening's sum does
// not fit (where value_at aborts).
template <OutputValueType T>
std::optional<T> held_or_unknown_if_fits(const OperandReach& reach, const Step<T>* sample, Duration t) {
    return read_or_unknown(held_sample(reach.latest, sample, t),
                           [&](const Step<T>& held) { return value_at_if_fits(held, t, reach); });
}

}  // namespace wexla
