#pragma once

// A stand-in root for the engine's tests: it records what it is fed and
// answers each step with whatever the test's rule appends.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "operators/operator.hpp"

namespace wexla {

struct RootLog {
    std::vector<Step<double>> fed;
    int resets = 0;
};

template <OutputValueType T>
class ScriptedRoot final : public Operator<T> {
public:
    using Rule = std::function<void(const Step<double>&, std::vector<Step<T>>&)>;

    ScriptedRoot(std::shared_ptr<RootLog> log, Rule rule, std::string text = "root", Duration depth = {})
        : log_(std::move(log)), rule_(std::move(rule)), text_(std::move(text)), depth_(depth) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<ScriptedRoot>(*this); }
    void fmt(std::string& out) const override { out += text_; }
    NameSet get_signal_identifiers() override { return {}; }
    void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        log_->fed.push_back(step);
        rule_(step, out);
    }
    Duration get_temporal_depth() const override { return depth_; }
    std::pair<Duration, Duration> decision_delays() const override { return {depth_, depth_}; }
    void reset() override { ++log_->resets; }
    std::size_t memory_estimate() const override { return 0; }

private:
    std::shared_ptr<RootLog> log_;
    Rule rule_;
    std::string text_;
    Duration depth_;
};

// Echoes each step's value as a verdict at the step's own time.
inline void echo_rule(const Step<double>& step, std::vector<Step<double>>& out) {
    out.push_back(output_step(step.value, step.timestamp));
}

}  // namespace wexla
