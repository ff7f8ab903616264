#pragma once

#include <cstddef>
#include <optional>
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

namespace wexla {

// Delayed: an output for time t once, when both operands have reported up to
// t, so that the combination of their held values there is final. Each call
// returns the candidate times after the last emitted one up to
// both_known_until, ascending, skipping the times before either operand's
// first sample.
template <BinaryKind K>
class BinaryEvaluation<EvaluationMode::Delayed, K> {
public:
    template <OutputValueType T>
    Finished evaluate(const BinaryRecord<T>& node, BinaryContext /*context*/, std::vector<Step<T>>& out) {
        const std::size_t first = out.size();
        if (const std::optional<Duration> known = both_known_until(node.left.marks, node.right.marks)) {
            auto walk = MergeWalk<T>::resume_after(node.left.cache, node.right.cache, node.last_emitted);
            while (walk.next()) {
                const Duration t = walk.time();
                if (t > *known) break;  // walked again once both children have reached it
                const Step<T>* l = held_sample(node.left.marks.latest, walk.left_current(), t);
                const Step<T>* r = held_sample(node.right.marks.latest, walk.right_current(), t);
                if (l != nullptr && r != nullptr) {
                    out.push_back(output_step(BinaryConnective<K>::combine(l->value, r->value), t));
                }
            }
        }
        if (out.size() == first) return {};
        return {.last_emitted = out.back().timestamp};
    }

    void reset() {}
};

}  // namespace wexla
