#pragma once

// Short builders for formula trees written out in tests.

#include <string_view>

#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"
#include "core/time_interval.hpp"

namespace wexla {

inline FormulaBox gt(std::string_view s, double c) { return make_formula(formula::GreaterThan{intern_name(s), c}); }
inline FormulaBox lt(std::string_view s, double c) { return make_formula(formula::LessThan{intern_name(s), c}); }
// An interval with its bounds in seconds.
inline TimeInterval secs(double a, double b) { return {seconds_to_duration(a), seconds_to_duration(b)}; }

}  // namespace wexla
