#pragma once

#include <vector>

#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"

namespace wexla {

// A route is how a composite node goes through an update where a faster
// algorithm than its family's general one applies. It answers two questions
// at fixed points of the node's update (composite_node.hpp):
// - `update`: whether it updates the node by itself, from what the intake
//   collected, leaving the record as the general update would (then the
//   update ends there);
// - `evaluate`: the evaluation of a pass, with the node's reference
//   evaluation at hand for what it does not serve.
// Every route has its state of its own and resets with the node.
//
// The reference route takes the general update throughout: it is the route
// every other one is tested against (the harness of the tests,
// route_against_reference.hpp).
struct ReferenceRoute {
    template <EvaluationMode M, typename Record, typename Evaluation, typename Intake, typename T>
    static constexpr bool update(Record& /*record*/, Evaluation& /*evaluation*/, const Intake& /*intake*/,
                                 std::vector<Step<T>>& /*out*/) {
        return false;
    }

    template <EvaluationMode M, typename Record, typename Evaluation, typename Context, typename T>
    static Finished evaluate(const Record& record, Evaluation& evaluation, const Context& context,
                             std::vector<Step<T>>& out) {
        return evaluation.evaluate(record, context, out);
    }

    void reset() {}
};

}  // namespace wexla
