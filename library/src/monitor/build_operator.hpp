#pragma once

#include <memory>
#include <string>

#include "core/formula_definition.hpp"
#include "core/robustness_interval.hpp"
#include "core/variables_context.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/semantics_traits.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The evaluation tree of the incremental algorithm for a formula: one node per
// formula node, children owned by their parent, every node in the mode the
// semantics selects and over the value type T. An implication becomes an Or
// whose left operand is a Not. Comparison leaves interpolate linearly when
// `linear` is set (True and False never do), and each variable comparison
// holds its own handle on `variables`.
//
// Depths are fixed here, bottom up: "overflow when adding durations" aborts
// the call when a temporal node's depth does not fit, and whatever was built
// is destroyed. Interval bounds are taken as they are (start may be after
// end).
//
// The construction recurses once per formula level: the caller bounds the
// nesting (the monitor build refuses formulas deeper than kMaxNestingDepth).
// The routing sets stay empty until get_signal_identifiers is called on the
// root.
template <OutputValueType T>
std::unique_ptr<Operator<T>> build_operator(FormulaDefinition formula, Semantics semantics,
                                            const VariablesContext& variables, bool linear);

extern template std::unique_ptr<Operator<bool>> build_operator<bool>(FormulaDefinition, Semantics,
                                                                     const VariablesContext&, bool);
extern template std::unique_ptr<Operator<double>> build_operator<double>(FormulaDefinition, Semantics,
                                                                         const VariablesContext&, bool);
extern template std::unique_ptr<Operator<RobustnessInterval>> build_operator<RobustnessInterval>(
    FormulaDefinition, Semantics, const VariablesContext&, bool);

}  // namespace wexla
