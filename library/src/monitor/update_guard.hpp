#pragma once

#include <cstdint>
#include <vector>

#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "core/variables_context.hpp"

namespace wexla {

// What the engine looks at before the operator tree takes a sample, so that
// an abort the tree could meet on it (a variable missing from the context,
// a time sum past the largest Duration) never leaves some nodes with the
// sample and the others without it.
//
// A sample the guard clears cannot abort: every variable that a comparison
// of its signal reads is set, and its time lies so far below the largest
// Duration that no sum a node makes from it can overflow. A node only ever
// adds spans made of the formula's interval bounds (windows, depths,
// decision delays) to times no later than the sample's, so a margin of
// twice the sum of all bounds covers every such sum. A sample the guard does
// not clear is fed to a copy of the tree, which replaces the tree only when
// the update went through.
class UpdateGuard {
public:
    // A guard that clears every sample, for a root that can never abort.
    UpdateGuard() = default;

    // The guard for a tree built from `formula`.
    static UpdateGuard for_formula(const FormulaDefinition& formula);
    // A guard that clears no sample: for a root that undoes a failed update
    // itself, whose updates need no copy.
    static UpdateGuard clearing_nothing();

    // The one comparison of the common case: true when the sample is cleared
    // without looking further (never when the formula reads variables).
    [[gnu::always_inline]] bool clears_at_once(const Step<double>& step) const {
        return step.timestamp.secs < clears_at_once_below_secs_;
    }
    // The whole check.
    bool clears(const Step<double>& step, const VariablesContext& variables) const {
        if (step.timestamp >= first_unsafe_time_) return false;
        return variables_set_for(step, variables);
    }

private:
    struct VariableRead {
        InternedName signal;
        InternedName variable;
    };

    bool variables_set_for(const Step<double>& step, const VariablesContext& variables) const;

    // The first sample time not cleared (zero when none is). Samples never
    // reach the largest Duration: a float of seconds below 2^64 stops 2048
    // seconds short of it.
    Duration first_unsafe_time_ = Duration::max();
    std::uint64_t clears_at_once_below_secs_ = UINT64_MAX;
    std::vector<VariableRead> variable_reads_;
};

}  // namespace wexla
