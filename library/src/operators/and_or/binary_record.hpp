#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "operators/and_or/binary_connective.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/memory_figures.hpp"
#include "operators/operand.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// Which child outputs the intake keeps, relative to the last emitted time:
// the Delayed and Eager modes only later ones, the Rosi mode also one at
// exactly that time (which replaces the cached sample there).
enum class CachingRule : std::uint8_t { LaterThanLastEmitted, FromLastEmitted };
constexpr CachingRule caching_rule(EvaluationMode mode) {
    return mode == EvaluationMode::Rosi ? CachingRule::FromLastEmitted : CachingRule::LaterThanLastEmitted;
}

// One operand of the And/Or node: the routed operand, and whether the
// child's outputs of this call revised what it had reported (one lies at or
// before the cache's newest sample or the output before it), where the mode
// reads it.
template <OutputValueType T>
struct BinarySide : RoutedOperand<T> {
    using RoutedOperand<T>::RoutedOperand;
    bool revised = false;
};

// The context of an And/Or evaluation: the record holds all it reads.
struct BinaryContext {};

// The record of the And/Or node and the steps every evaluation mode shares:
// the intake of the children's outputs, retirement with pruning, and the
// operations of the interface other than `update`.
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

    // The node's update (composite_node.hpp) has one pass, after intake.
    static constexpr bool kPassBeforeIntake = false;

    // Passes the step to each child whose subtree reads its signal and takes
    // the child's outputs in, one child after the other: the side's marks see
    // every output, the cache only those the rule keeps.
    // Only the Eager mode reads the sides' `revised`, so only its intake
    // notes them.
    template <EvaluationMode M>
    BinaryContext collect(const Step<double>& step) {
        take_side<caching_rule(M), M == EvaluationMode::Eager, M == EvaluationMode::Rosi>(left, step);
        take_side<caching_rule(M), M == EvaluationMode::Eager, M == EvaluationMode::Rosi>(right, step);
        return {};
    }
    // Every update evaluates: collect has taken the outputs in.
    template <EvaluationMode M>
    static constexpr bool take_in(BinaryContext /*intake*/) {
        return true;
    }
    template <EvaluationMode M>
    static constexpr BinaryContext context_after_intake(BinaryContext intake, const Step<double>& /*step*/) {
        return intake;
    }

    // After a mode's evaluation. The caches drop the samples that no later
    // call can need: each keeps the last `keep` of time (depth, or more
    // where the mode asks for it) and the sample holding at
    // both_known_until - keep (zero while a child has not reported), with
    // everything after it.
    void retire_and_prune(const Finished& retirement, BinaryContext /*context*/) {
        const Duration keep = std::max(depth, retirement.keep_at_least);
        const std::optional<Duration> known = both_known_until(left.marks, right.marks);
        const Duration protect = known ? saturating_sub(*known, keep) : Duration::zero();
        left.cache.prune_keeping(keep, protect);
        right.cache.prune_keeping(keep, protect);
        if (retirement.last_emitted) last_emitted = retirement.last_emitted;
    }

    NameSet get_signal_identifiers() { return collect_signal_identifiers<T>(left, right); }

    std::pair<Duration, Duration> decision_delays() const {
        const auto [l0, l1] = left.delays();
        const auto [r0, r1] = right.delays();
        return {std::max(l0, r0), std::max(l1, r1)};
    }
    bool has_fixed_decision_delays() const { return left.fixed_delays && right.fixed_delays; }

    // Back to the state after construction; depth, the routing sets and the
    // caches' storage stay.
    void reset() {
        for (BinarySide<T>* side : {&left, &right}) {
            side->cache.clear();
            side->marks = {};
            side->horizon.reset();
        }
        last_emitted.reset();
        left.child->reset();
        right.child->reset();
    }

    std::size_t memory_estimate() const {
        return MemoryFigures::kBinaryOperator + kStepSize<T> * (left.cache.capacity() + right.cache.capacity()) +
               MemoryFigures::kPerName * (left.signals.room() + right.signals.room()) + left.child->memory_estimate() +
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
    template <CachingRule kRule, bool kNoteRevisions, bool kFollowInputs>
    void take_side(BinarySide<T>& side, const Step<double>& step) {
        // The newest time before each output: the cache's newest sample, then
        // the output before it.
        bool has_back = kNoteRevisions && !side.cache.empty();
        Duration back = has_back ? side.cache.back().timestamp : Duration::zero();
        side.revised = false;
        for (const Step<T>& o : side.template route<kFollowInputs>(step)) {
            if constexpr (kNoteRevisions) {
                if (has_back && o.timestamp <= back) side.revised = true;
                has_back = true;
                back = o.timestamp;
            }
            if (last_emitted) {
                const bool keep =
                    kRule == CachingRule::FromLastEmitted ? o.timestamp >= *last_emitted : o.timestamp > *last_emitted;
                if (!keep) continue;
            }
            // At a cached timestamp `add` overwrites that sample's value (it
            // keeps its validity); elsewhere it inserts in time order.
            side.cache.add(o);
        }
    }
};

// The evaluation of one mode of the And/Or node, with the state that mode
// alone keeps, for connective K. Each mode's `evaluate(record, context, out)`
// runs after the intake, appends the mode's outputs to `out` in ascending
// time order and returns what retirement and pruning do; `reset` clears the
// mode's own state.
template <EvaluationMode M, BinaryKind K>
class BinaryEvaluation;

}  // namespace wexla
