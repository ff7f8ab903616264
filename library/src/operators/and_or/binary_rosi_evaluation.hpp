#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/and_or/binary_connective.hpp"
#include "operators/and_or/binary_merge_walk.hpp"
#include "operators/and_or/binary_record.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"

namespace wexla {

// Rosi: every call returns every cached time up to both_known_until at which
// both operands have a value, ascending, each combined from what the caches
// hold now; a later output for a time replaces an earlier one. The walk
// therefore covers both caches whole on every call. The first time returned
// becomes last_emitted, and child outputs earlier than it are no longer
// cached.
template <BinaryKind K>
class BinaryEvaluation<EvaluationMode::Rosi, K> {
public:
    template <OutputValueType T>
    Finished evaluate(const BinaryRecord<T>& node, BinaryContext /*context*/, std::vector<Step<T>>& out) {
        // The children's delays of this call, after their updates.
        const std::pair<Duration, Duration> left_delays = node.left.delays();
        const std::pair<Duration, Duration> right_delays = node.right.delays();

        const std::size_t first = out.size();
        if (const std::optional<Duration> known = both_known_until(node.left.marks, node.right.marks)) {
            const OperandReach left = reach_of(node.left, left_delays);
            const OperandReach right = reach_of(node.right, right_delays);
            auto walk = MergeWalk<T>::whole(node.left.cache, node.right.cache);
            while (walk.next()) {
                const Duration t = walk.time();
                if (t > *known) break;
                const std::optional<T> l = operand_value_at(left, walk.left_current(), t);
                const std::optional<T> r = operand_value_at(right, walk.right_current(), t);
                if (l && r) out.push_back(output_step(BinaryConnective<K>::combine(*l, *r), t));
            }
        }
        // A child still revises its outputs as far back as its revision
        // reach behind its latest time; the other side's samples there must
        // stay, or a revised time finds no partner and drops out of the
        // output.
        const Duration keep = std::max(revision_reach(left_delays, node.left.depth),
                                       revision_reach(right_delays, node.right.depth));
        if (out.size() == first) return {.keep_at_least = keep};
        return {.last_emitted = out[first].timestamp, .keep_at_least = keep};
    }

    void reset() {}
};

}  // namespace wexla
