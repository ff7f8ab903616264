#pragma once

#include <cstdint>
#include <utility>
#include <variant>

#include "core/robustness_interval.hpp"
#include "monitor/monitor_output.hpp"

namespace wexla::python {

// The value type of a monitor's outputs, as Python sees it: bool, float or a
// (lower, upper) tuple. The values are fixed.
enum class OutputTag : std::uint64_t {
    Bool = 0,
    Float = 1,
    Interval = 2,
};

// A MonitorOutput of whichever value type the monitor's semantics selects:
// the content of a Python MonitorOutput object. The variant's index is the
// tag, so the two can never disagree.
class TypedOutput {
public:
    explicit TypedOutput(MonitorOutput<bool> output) noexcept : output_(std::move(output)) {}
    explicit TypedOutput(MonitorOutput<double> output) noexcept : output_(std::move(output)) {}
    explicit TypedOutput(MonitorOutput<RobustnessInterval> output) noexcept : output_(std::move(output)) {}

    // An output of value type T made in place from `args`, to be filled by
    // its maker before anything reads it.
    template <OutputValueType T, typename... Args>
    explicit TypedOutput(std::in_place_type_t<MonitorOutput<T>> type, const Args&... args) noexcept
        : output_(type, args...) {}

    OutputTag tag() const { return static_cast<OutputTag>(output_.index()); }

    // The output of value type T, for the maker that fills it.
    template <OutputValueType T>
    MonitorOutput<T>& being_filled() {
        return *std::get_if<MonitorOutput<T>>(&output_);
    }

    // Calls `f` with the MonitorOutput of the tag's value type.
    template <typename F>
    decltype(auto) visit(F&& f) const {
        return std::visit(std::forward<F>(f), output_);
    }

private:
    std::variant<MonitorOutput<bool>, MonitorOutput<double>, MonitorOutput<RobustnessInterval>> output_;
};

}  // namespace wexla::python
