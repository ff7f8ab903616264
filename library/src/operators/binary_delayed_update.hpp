#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/binary_connective.hpp"
#include "operators/binary_merge_walk.hpp"
#include "operators/binary_operator.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// Delayed: an output for time t once, when both operands have reported up to
// t, so that the combination of their held values there is final. Each call
// returns the candidate times after the last emitted one up to
// both_known_until, ascending, skipping the times before either operand's
// first sample.
template <>
struct BinaryUpdate<EvaluationMode::Delayed> {
    template <BinaryKind K, OutputValueType T>
    static void run(BinaryRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out) {
        node.intake(step, CachingRule::LaterThanLastEmitted);
        const std::size_t first = out.size();
        if (const std::optional<Duration> known = node.both_known_until()) {
            auto walk = MergeWalk<T>::resume_after(node.left.cache, node.right.cache, node.last_emitted);
            while (walk.next()) {
                const Duration t = walk.time();
                if (t > *known) break;  // walked again once both children have reached it
                const T* l = held_operand_value(node.left.latest, walk.left_current(), t);
                const T* r = held_operand_value(node.right.latest, walk.right_current(), t);
                if (l != nullptr && r != nullptr) out.push_back(output_step(BinaryConnective<K>::combine(*l, *r), t));
            }
        }
        node.prune();
        if (out.size() > first) node.last_emitted = out.back().timestamp;
    }
};

}  // namespace wexla
