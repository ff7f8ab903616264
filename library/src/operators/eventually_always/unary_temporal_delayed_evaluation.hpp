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

// Delayed: a verdict once the whole window is final, which is as far as the
// child's data is present; the walk stops at the first window that is not.
template <OutputValueType T, typename Kind>
class UnaryTemporalEvaluation<EvaluationMode::Delayed, T, Kind> {
public:
    static constexpr bool kWedge = true;

    std::size_t evaluate(const UnaryTemporalRecord<T, Kind>& node, const EvaluationContext& context,
                         std::vector<Step<T>>& out) {
        return walk_pending<T>(node.pending_times, context, out, [&](Duration ta, Duration tb) -> std::optional<T> {
            // A later pending window ends later: it is not complete either.
            if (tb > context.known_until) return std::nullopt;
            return window_aggregate<Kind>(node.operand.cache, ta, tb, context).value_or(Kind::template neutral<T>());
        });
    }

    void reset() {}
};

}  // namespace wexla
