#pragma once

// The frame the random cross-check tests share: how many cases they run and
// from which seed, and what one case draws before its streams (the formula's
// signals, depth, bounds and time unit, then the formula itself).
//
// WEXLA_DIFFERENTIAL_ITERATIONS sets the number of cases (default 400),
// WEXLA_DIFFERENTIAL_SEED the first seed (default 20251215); case i uses
// seed + i.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "monitor/random_formula.hpp"

namespace wexla {

// A whole number from the environment, or the fallback when it is unset or
// empty.
inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

struct RandomRunLength {
    std::uint64_t iterations;
    std::uint64_t first_seed;
};

inline RandomRunLength random_run_length() {
    return {env_number("WEXLA_DIFFERENTIAL_ITERATIONS", 400), env_number("WEXLA_DIFFERENTIAL_SEED", 20251215)};
}

struct RandomCase {
    std::uint64_t seed;
    // Seeded with `seed` and already drawn from for the formula: the case's
    // streams come next, in the order the test asks for them.
    std::mt19937_64 rng;
    RandomFormulaOptions options;
    FormulaDefinition formula;
};

inline RandomCase random_case(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    RandomFormulaOptions options;
    options.signals = rng() % 2 == 0 ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{"x", "y", "z"};
    // A quarter of the formulas reach deeper, so that temporal nodes nest
    // three and more levels deep: a node then meets children that revise
    // their outputs far behind their latest ones.
    options.max_depth = rng() % 4 == 0 ? 6 : 4;
    options.max_bound = static_cast<std::uint32_t>(1 + rng() % 4);
    options.unit = rng() % 2 == 0 ? Duration::from_secs(1) : Duration::from_millis(250);
    RandomFormulas formulas(rng(), options);
    FormulaDefinition formula = formulas.next();
    return {seed, std::move(rng), std::move(options), std::move(formula)};
}

}  // namespace wexla
