#pragma once

// A stand-in child node for the tests of composite nodes: each update returns
// the next batch of a fixed script, whatever the input step, so a test can
// hand a node any output stream (out of order, NaN, intervals) directly.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "operators/operator.hpp"
#include "operators/step.hpp"

namespace wexla {

template <typename T>
using Script = std::vector<std::vector<std::pair<Duration, T>>>;

template <OutputValueType T>
class ScriptedChild final : public Operator<T> {
public:
    struct Shape {
        std::string text = "x > 0";
        Duration depth{};
        std::pair<Duration, Duration> delays{};
    };

    explicit ScriptedChild(Script<T> script, Shape shape = {})
        : script_(std::make_shared<const Script<T>>(std::move(script))), shape_(std::move(shape)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<ScriptedChild>(*this); }
    void fmt(std::string& out) const override { out += shape_.text; }
    NameSet get_signal_identifiers() override { return NameSet{intern_name("x")}; }
    void update(const Step<double>& /*step*/, std::vector<Step<T>>& out) override {
        if (next_ >= script_->size()) return;
        for (const auto& [at, value] : (*script_)[next_]) out.push_back(output_step(value, at));
        ++next_;
    }
    Duration get_temporal_depth() const override { return shape_.depth; }
    std::pair<Duration, Duration> decision_delays() const override { return shape_.delays; }
    // The script goes on where it was: a reset only counts.
    void reset() override { ++resets_; }
    std::size_t memory_estimate() const override { return 80; }

    std::size_t resets() const { return resets_; }

private:
    std::shared_ptr<const Script<T>> script_;
    Shape shape_;
    std::size_t next_ = 0;
    std::size_t resets_ = 0;
};

}  // namespace wexla
