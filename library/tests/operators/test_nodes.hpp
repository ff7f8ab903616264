#pragma once

// Children for driving composite nodes directly: comparison leaves, and
// stand-ins whose outputs the test scripts.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "operators/atomic_predicate.hpp"
#include "operators/operator.hpp"

namespace wexla {

// signal > th and signal < th, over the value type the parent takes.
template <typename T>
std::unique_ptr<Operator<T>> gt(const char* signal, double th) {
    return std::make_unique<AtomicPredicate<T>>(predicate::GreaterThan{intern_name(signal), th}, false);
}
template <typename T>
std::unique_ptr<Operator<T>> lt(const char* signal, double th) {
    return std::make_unique<AtomicPredicate<T>>(predicate::LessThan{intern_name(signal), th}, false);
}

// Every input step a node was handed, kept where the test can read it after
// the node has moved into its parent.
using StepLog = std::shared_ptr<std::vector<Step<double>>>;
inline StepLog new_step_log() { return std::make_shared<std::vector<Step<double>>>(); }

// Replies to its n-th update with the n-th scripted list of (time, value)
// outputs, and with nothing once the script has run out. Its signal set,
// depth and decision delays are whatever the test says.
template <typename T>
class ScriptedNode final : public Operator<T> {
public:
    using Reply = std::vector<std::pair<Duration, T>>;

    ScriptedNode(std::deque<Reply> script, NameSet signals = {}, Duration depth = {},
                 std::pair<Duration, Duration> delays = {}, StepLog log = nullptr)
        : script_(std::move(script)),
          signals_(std::move(signals)),
          depth_(depth),
          delays_(delays),
          log_(std::move(log)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<ScriptedNode>(*this); }
    void fmt(std::string& out) const override { out += "scripted"; }
    NameSet get_signal_identifiers() override { return signals_; }
    void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        if (log_) log_->push_back(step);
        if (script_.empty()) return;
        for (const auto& [t, v] : script_.front()) out.push_back(output_step(v, t));
        script_.pop_front();
    }
    Duration get_temporal_depth() const override { return depth_; }
    std::pair<Duration, Duration> decision_delays() const override { return delays_; }
    void reset() override {}
    std::size_t memory_estimate() const override { return 1; }

private:
    std::deque<Reply> script_;
    NameSet signals_;
    Duration depth_;
    std::pair<Duration, Duration> delays_;
    StepLog log_;
};

// A scripted child over robustness intervals, the usual operand of the Rosi
// nodes' tests: no signals, the decision delays and depth the test gives.
using IntervalReply = ScriptedNode<RobustnessInterval>::Reply;
inline std::unique_ptr<Operator<RobustnessInterval>> scripted_interval(std::deque<IntervalReply> script,
                                                                       std::pair<Duration, Duration> delays = {},
                                                                       Duration depth = {}) {
    return std::make_unique<ScriptedNode<RobustnessInterval>>(std::move(script), NameSet{}, depth, delays);
}

// Passes everything to an inner node but logs the steps it is handed and
// reports a depth of the test's choosing (which changes only how far back a
// parent prunes).
template <typename T>
class ProbeNode final : public Operator<T> {
public:
    ProbeNode(std::unique_ptr<Operator<T>> inner, StepLog log, Duration depth = {})
        : inner_(std::move(inner)), log_(std::move(log)), depth_(depth) {}
    ProbeNode(const ProbeNode& other)
        : Operator<T>(other), inner_(other.inner_->clone_box()), log_(other.log_), depth_(other.depth_) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<ProbeNode>(*this); }
    void fmt(std::string& out) const override { inner_->fmt(out); }
    NameSet get_signal_identifiers() override { return inner_->get_signal_identifiers(); }
    void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        if (log_) log_->push_back(step);
        inner_->update(step, out);
    }
    Duration get_temporal_depth() const override { return depth_; }
    std::pair<Duration, Duration> decision_delays() const override { return inner_->decision_delays(); }
    void reset() override { inner_->reset(); }
    std::size_t memory_estimate() const override { return inner_->memory_estimate(); }

private:
    std::unique_ptr<Operator<T>> inner_;
    StepLog log_;
    Duration depth_;
};

}  // namespace wexla
