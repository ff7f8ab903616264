#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "operators/binary_connective.hpp"
#include "operators/binary_merge_walk.hpp"
#include "operators/binary_operator.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/output_value.hpp"
#include "operators/provisional_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/step.hpp"

namespace wexla {

// What one operand of an And/Or node says about its child in this call: how
// far it has reported, how far its outputs are settled, the child's
// decision delays (after which a lower and an upper bound of its output for
// a time are final) and how far back it still revises (revision_reach).
struct OperandContext {
    std::optional<Duration> latest;
    std::optional<Duration> settled;
    std::pair<Duration, Duration> delays;
    Duration reach;
};

template <OutputValueType T>
OperandContext operand_context(const BinarySide<T>& side, std::pair<Duration, Duration> delays) {
    return {side.latest, side.settled, delays, revision_reach(delays, side.depth)};
}

// The operand's value at the candidate time t from the side's current sample
// of the merge walk (null before the walk reaches one): missing where the
// held value does not reach t (see held_operand_value). The sample's own
// timestamp, and any t up to the side's settled frontier, take the value as
// it is; a value held beyond both keeps only the bounds whose final time,
// t + d0 or t + d1, the child has reached. Both sums are formed (and may
// abort with "overflow when adding durations") whenever a value is widened.
template <OutputValueType T>
std::optional<T> operand_value_at(const OperandContext& context, const Step<T>* current, Duration t) {
    const T* held = held_operand_value(context.latest, current, t);
    if (held == nullptr) return std::nullopt;
    if (current->timestamp == t) return *held;
    if (within_frontier(t, settled_frontier(context.settled, *context.latest, context.reach))) {
        return *held;
    }
    return widened_by_delays(*held, t, context.delays, *context.latest);
}

// Rosi: every call returns every cached time up to both_known_until at which
// both operands have a value, ascending, each combined from what the caches
// hold now; a later output for a time replaces an earlier one. The walk
// therefore covers both caches whole on every call; pruning keeps them to
// the last `depth` of time, or further back where a child's decision delays
// reach further. The first time returned becomes last_emitted,
// and child outputs earlier than it are no longer cached.
template <>
struct BinaryUpdate<EvaluationMode::Rosi> {
    template <BinaryKind K, OutputValueType T>
    static void run(BinaryRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out) {
        node.intake(step, CachingRule::FromLastEmitted);
        // Asked after the intake, left first: the children's delays of this call.
        const std::pair<Duration, Duration> left_delays = node.left.child->decision_delays();
        const OperandContext left = operand_context(node.left, left_delays);
        const OperandContext right = operand_context(node.right, node.right.child->decision_delays());

        const std::size_t first = out.size();
        if (const std::optional<Duration> known = node.both_known_until()) {
            auto walk = MergeWalk<T>::whole(node.left.cache, node.right.cache);
            while (walk.next()) {
                const Duration t = walk.time();
                if (t > *known) break;
                const std::optional<T> l = operand_value_at(left, walk.left_current(), t);
                const std::optional<T> r = operand_value_at(right, walk.right_current(), t);
                if (l && r) out.push_back(output_step(BinaryConnective<K>::combine(*l, *r), t));
            }
        }
        // A child still revises its outputs as far back as its reach behind
        // its latest time; the other side's samples there must stay, or a
        // revised time finds no partner and drops out of the output.
        node.prune(std::max(left.reach, right.reach));
        if (out.size() > first) node.last_emitted = out[first].timestamp;
    }
};

}  // namespace wexla
