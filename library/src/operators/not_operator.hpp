#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "operators/memory_figures.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// Negation: every output of the child, negated, at the same time and in the
// same order. It is the same in every evaluation mode, because the negation
// of an early or provisional value of the child is the early or provisional
// value of the negation.
template <OutputValueType T>
class NotOperator final : public Operator<T> {
public:
    explicit NotOperator(std::unique_ptr<Operator<T>> child)
        : child_(std::move(child)), depth_(child_->get_temporal_depth()) {}

    NotOperator(const NotOperator& other) : Operator<T>(other), child_(other.child_->clone_box()), depth_(other.depth_) {}
    NotOperator& operator=(const NotOperator&) = delete;

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<NotOperator>(*this); }

    void fmt(std::string& out) const override {
        out += "¬(";
        child_->fmt(out);
        out += ')';
    }

    NameSet get_signal_identifiers() override { return child_->get_signal_identifiers(); }

    // The child appends into `out` and its part is negated in place.
    void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        const std::size_t first = out.size();
        child_->update(step, out);
        for (std::size_t i = first; i < out.size(); ++i) {
            out[i] = output_step(OutputValue<T>::negate(out[i].value), out[i].timestamp);
        }
    }

    Duration get_temporal_depth() const override { return depth_; }

    // Negation turns the child's upper bound into the lower bound and back.
    std::pair<Duration, Duration> decision_delays() const override {
        auto [d0, d1] = child_->decision_delays();
        return {d1, d0};
    }
    bool has_fixed_decision_delays() const override { return child_->has_fixed_decision_delays(); }

    void reset() override { child_->reset(); }

    std::size_t memory_estimate() const override { return child_->memory_estimate() + MemoryFigures::kNotOperator; }

private:
    std::unique_ptr<Operator<T>> child_;
    Duration depth_;
};

}  // namespace wexla
