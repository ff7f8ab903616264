#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/eventually_always/evaluation_context.hpp"
#include "operators/eventually_always/unary_temporal_record.hpp"
#include "operators/eventually_always/window_aggregate.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// As Delayed, and besides a verdict for an incomplete window that already
// holds the absorbing value: no later sample can change it. The walk stops at
// the first time that is neither, even if later windows are decided.
template <OutputValueType T, typename Kind>
class UnaryTemporalEvaluation<EvaluationMode::Eager, T, Kind> {
public:
    static constexpr bool kWedge = true;

    std::size_t evaluate(const UnaryTemporalRecord<T, Kind>& node, const EvaluationContext& context,
                         std::vector<Step<T>>& out) {
        return walk_pending<T>(node.pending_times, context, out, [&](Duration ta, Duration tb) -> std::optional<T> {
            const bool complete = tb <= context.known_until;
            const std::optional<T> value = window_aggregate<Kind>(node.operand.cache, ta, tb, context);
            if (!value.has_value()) return complete ? std::optional<T>(Kind::template neutral<T>()) : std::nullopt;
            if (complete || *value == Kind::template absorbing<T>()) return value;
            return std::nullopt;
        });
    }

    void reset() {}
};

}  // namespace wexla
