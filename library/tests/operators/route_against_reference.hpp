#pragma once

// The one harness for every route of a composite node: a node taking the
// route and one taking ReferenceRoute get the same steps, through the
// Operator interface. After every update both must have returned the same
// outputs (the same times in the same order with the same values to the bit:
// zeros' signs and NaN payloads count), thrown the same text or nothing, and
// hold the same state: the same memory estimate, and whatever the family's
// `state_difference` compares of their records.
//
// A plan may go on with copies of both nodes (clone_box) and reset both in
// the middle of the stream. An update that throws ends the run: neither node
// can go on.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/step.hpp"
#include "operators/operator.hpp"
#include "operators/output_bits.hpp"

namespace wexla {

struct RoutePlan {
    std::uint64_t seed = 0;  // printed with a mismatch
    std::size_t updates = 0;
    std::size_t clone_at = SIZE_MAX;  // before this update both go on as copies
    std::size_t reset_at = SIZE_MAX;  // before this update both are reset
};

struct RouteTotals {
    std::size_t updates = 0;
    std::size_t outputs = 0;
    std::size_t aborted = 0;
};

// `step_at(i)` gives update i's step; `state_difference(route, reference)`
// says where the two nodes' states differ, empty when they do not;
// `describe(i)` prints the case up to update i for a mismatch.
template <typename T, typename StepAt, typename StateDifference, typename Describe>
void expect_route_matches_reference(std::unique_ptr<Operator<T>> route, std::unique_ptr<Operator<T>> reference,
                                    const RoutePlan& plan, StepAt&& step_at, StateDifference&& state_difference,
                                    Describe&& describe, RouteTotals& totals) {
    for (std::size_t i = 0; i < plan.updates; ++i) {
        if (i == plan.clone_at) {
            // Go on with the copies; the originals are dropped.
            route = route->clone_box();
            reference = reference->clone_box();
        }
        if (i == plan.reset_at) {
            route->reset();
            reference->reset();
        }
        const Step<double> step = step_at(i);
        std::vector<Step<T>> a, b;
        const std::string a_threw = thrown_text([&] { route->update(step, a); });
        const std::string b_threw = thrown_text([&] { reference->update(step, b); });
        bool same = a_threw == b_threw && a.size() == b.size();
        for (std::size_t k = 0; same && k < a.size(); ++k) {
            same = a[k].timestamp == b[k].timestamp && same_bits(a[k].value, b[k].value);
        }
        std::string difference = state_difference(*route, *reference);
        if (difference.empty() && route->memory_estimate() != reference->memory_estimate()) {
            difference = "memory estimate";
        }
        ASSERT_TRUE(same && difference.empty()) << "seed " << plan.seed << ", update " << i
                                                << (difference.empty() ? "" : ", state differs: " + difference) << "\n"
                                                << describe(i) << "route:    " << outputs_text(a) << a_threw
                                                << "\nreference:" << outputs_text(b) << b_threw;
        ++totals.updates;
        if (!a_threw.empty()) {
            ++totals.aborted;
            return;
        }
        totals.outputs += a.size();
    }
}

}  // namespace wexla
