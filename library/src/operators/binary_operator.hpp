#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "operators/absorbing_run_memo.hpp"
#include "operators/binary_connective.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "operators/routed_operand.hpp"
#include "operators/step.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// One operand of a binary node: its routed child, the child's outputs taken
// in and not yet pruned, and the marks of how far the child has reported.
template <OutputValueType T>
struct BinarySide : RoutedOperand<T> {
    explicit BinarySide(std::unique_ptr<Operator<T>> operand) : RoutedOperand<T>(std::move(operand)) {}

    RingBuffer<T> cache;
    std::optional<Duration> latest;   // the latest timestamp the child has reported
    std::optional<Duration> settled;  // the latest timestamp of a settled child output
    AbsorbingRunMemo absorbing_run;   // the Eager mode's alone
};

// Which child outputs the intake keeps, relative to the last emitted time:
// the Delayed and Eager modes only later ones, the Rosi mode also one at
// exactly that time (which replaces the cached sample there).
enum class CachingRule : std::uint8_t { LaterThanLastEmitted, FromLastEmitted };

// The record of the And/Or node and the steps every evaluation mode shares:
// the intake of the children's outputs, pruning, and the operations of the
// interface other than `update` and `fmt`. A mode's update is intake, its own
// evaluation over a merge walk of the two caches, then pruning.
template <OutputValueType T>
struct BinaryRecord {
    BinaryRecord(std::unique_ptr<Operator<T>> left_operand, std::unique_ptr<Operator<T>> right_operand)
        : left(std::move(left_operand)), right(std::move(right_operand)), depth(std::max(left.depth, right.depth)) {}

    BinarySide<T> left;
    BinarySide<T> right;
    Duration depth;  // the larger of the children's temporal depths
    // Delayed: the timestamp of the last output returned; the other modes
    // give it their own meaning. Child outputs before it are not cached.
    std::optional<Duration> last_emitted;
    std::optional<Duration> eager_mark;  // the Eager mode's alone

    // Passes the step to each child whose subtree reads its signal (the left
    // child's outputs are taken in completely before the right child runs)
    // and takes the child's outputs in: the side's latest and settled marks
    // see every output, the cache only those the rule keeps.
    void intake(const Step<double>& step, CachingRule rule) {
        take_in(left, step, rule);
        take_in(right, step, rule);
    }

    // The earlier of the two latest times: how far both children have
    // reported. None while either child has reported nothing.
    std::optional<Duration> both_known_until() const {
        if (!left.latest || !right.latest) return std::nullopt;
        return std::min(*left.latest, *right.latest);
    }

    // Drops the samples that no later call can need: each cache keeps the
    // last `keep` of time (at least `depth`) and the sample holding at
    // both_known_until - keep (zero while a child has not reported), with
    // everything after it.
    void prune(Duration keep_at_least = Duration::zero()) {
        const Duration keep = std::max(depth, keep_at_least);
        const std::optional<Duration> known = both_known_until();
        const Duration protect = known ? saturating_sub(*known, keep) : Duration::zero();
        left.cache.prune_keeping(keep, protect);
        right.cache.prune_keeping(keep, protect);
    }

    // Fills the routing sets from the children (left first) and returns
    // every name of both. Names are only ever added.
    NameSet get_signal_identifiers() { return collect_signal_identifiers<T>(left, right); }

    std::pair<Duration, Duration> decision_delays() const {
        const auto [l0, l1] = left.child->decision_delays();
        const auto [r0, r1] = right.child->decision_delays();
        return {std::max(l0, r0), std::max(l1, r1)};
    }

    // Back to the state after construction; depth, the routing sets and the
    // caches' storage stay.
    void reset() {
        left.cache.clear();
        right.cache.clear();
        last_emitted.reset();
        left.latest.reset();
        right.latest.reset();
        left.settled.reset();
        right.settled.reset();
        eager_mark.reset();
        left.absorbing_run = {};
        right.absorbing_run = {};
        left.child->reset();
        right.child->reset();
    }

    std::size_t memory_estimate() const {
        constexpr std::size_t kFixed = 304;
        constexpr std::size_t kPerName = 17;
        return kFixed + kStepSize<T> * (left.cache.capacity() + right.cache.capacity()) +
               kPerName * (left.signals.room() + right.signals.room()) + left.child->memory_estimate() +
               right.child->memory_estimate();
    }

    void fmt(std::string& out, std::string_view infix) const {
        out += '(';
        left.child->fmt(out);
        out += infix;
        right.child->fmt(out);
        out += ')';
    }

private:
    void take_in(BinarySide<T>& side, const Step<double>& step, CachingRule rule) {
        const std::vector<Step<T>>& outputs = side.route(step);
        if (outputs.empty()) return;
        const Duration last = outputs.back().timestamp;
        side.latest = side.latest ? std::max(*side.latest, last) : last;
        for (const Step<T>& o : outputs) {
            if (OutputValue<T>::is_settled(o.value)) {
                side.settled = side.settled ? std::max(*side.settled, o.timestamp) : o.timestamp;
            }
            if (last_emitted) {
                const bool keep = rule == CachingRule::FromLastEmitted ? o.timestamp >= *last_emitted
                                                                       : o.timestamp > *last_emitted;
                if (!keep) continue;
            }
            // At a cached timestamp `add` overwrites that sample's value (it
            // keeps its validity); elsewhere it inserts in time order.
            side.cache.add(o);
        }
    }
};

// The update of one evaluation mode, `run<K>(record, step, out)`. Each mode's
// header specialises it (binary_delayed_update.hpp, ...); a node of a mode
// is instantiated where that mode's header is included.
template <EvaluationMode M>
struct BinaryUpdate;

// The And/Or node of value type T, connective K and evaluation mode M. All
// modes share the record and its steps; only `update` (the mode's, with the
// connective's combination) and `fmt` (the connective's text) differ.
template <OutputValueType T, BinaryKind K, EvaluationMode M>
class BinaryOperator final : public Operator<T> {
public:
    BinaryOperator(std::unique_ptr<Operator<T>> left, std::unique_ptr<Operator<T>> right)
        : node_(std::move(left), std::move(right)) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<BinaryOperator>(*this); }
    void fmt(std::string& out) const override { node_.fmt(out, BinaryConnective<K>::kInfix); }
    NameSet get_signal_identifiers() override { return node_.get_signal_identifiers(); }
    void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        BinaryUpdate<M>::template run<K>(node_, step, out);
    }
    Duration get_temporal_depth() const override { return node_.depth; }
    std::pair<Duration, Duration> decision_delays() const override { return node_.decision_delays(); }
    void reset() override { node_.reset(); }
    std::size_t memory_estimate() const override { return node_.memory_estimate(); }

    const BinaryRecord<T>& record() const { return node_; }

private:
    BinaryRecord<T> node_;
};

}  // namespace wexla
