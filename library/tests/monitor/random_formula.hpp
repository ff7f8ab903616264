#pragma once

// Random formulas without variable comparisons, for tests that cross-check two
// routes over many shapes. Seeded: the same seed gives the same formulas.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "core/interned_name.hpp"

namespace wexla {

struct RandomFormulaOptions {
    std::vector<std::string> signals{"x", "y"};
    int max_depth = 4;            // levels of the tree, a leaf being 1
    std::uint32_t max_bound = 3;  // interval bounds are 0 .. max_bound units
    Duration unit = Duration::from_secs(1);
    // Thresholds are drawn from these.
    std::vector<double> thresholds{-1.0, 0.0, 0.5, 1.0, 2.0};
    // Share of intervals drawn with start after end (an empty window).
    double reversed_share = 0.1;
};

// Whether an Eventually or Always in the formula has its interval's start
// after its end. Its verdict is the value its child holds at t + start,
// which depends on how far the child has reported when the window (ending
// before it starts) is complete: routes that differ in when outputs arrive
// disagree there.
inline bool has_reversed_unary_interval(const FormulaDefinition& f) {
    return std::visit(
        [](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            bool reversed = false;
            if constexpr (std::is_same_v<N, formula::Eventually> || std::is_same_v<N, formula::Always>) {
                reversed = n.interval.start > n.interval.end;
            }
            if constexpr (requires { n.child; }) reversed = reversed || has_reversed_unary_interval(*n.child);
            if constexpr (requires { n.left; }) {
                reversed = reversed || has_reversed_unary_interval(*n.left) || has_reversed_unary_interval(*n.right);
            }
            return reversed;
        },
        f.node);
}

// How many temporal nodes (Eventually, Always, Until) the deepest path of
// the formula passes through.
inline int temporal_nesting(const FormulaDefinition& f) {
    return std::visit(
        [](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            int below = 0;
            if constexpr (requires { n.child; }) below = temporal_nesting(*n.child);
            if constexpr (requires { n.left; }) below = std::max(temporal_nesting(*n.left), temporal_nesting(*n.right));
            constexpr bool temporal = std::is_same_v<N, formula::Eventually> || std::is_same_v<N, formula::Always> ||
                                      std::is_same_v<N, formula::Until>;
            return below + (temporal ? 1 : 0);
        },
        f.node);
}

class RandomFormulas {
public:
    RandomFormulas(std::uint64_t seed, RandomFormulaOptions options) : rng_(seed), options_(std::move(options)) {}

    FormulaDefinition next() { return node(options_.max_depth); }

    std::mt19937_64& rng() { return rng_; }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Duration bound(std::uint32_t units) {
        Duration d;
        for (std::uint32_t i = 0; i < units; ++i) d = d + options_.unit;
        return d;
    }

    TimeInterval interval() {
        auto draw = [this] { return std::uniform_int_distribution<std::uint32_t>(0, options_.max_bound)(rng_); };
        std::uint32_t a = draw();
        std::uint32_t b = draw();
        const bool reversed = std::bernoulli_distribution(options_.reversed_share)(rng_);
        if ((a > b) != reversed && a != b) std::swap(a, b);
        return {bound(a), bound(b)};
    }

    FormulaDefinition leaf() {
        const int kind = pick(8);
        if (kind == 0) return formula::True{};
        if (kind == 1) return formula::False{};
        InternedName signal =
            intern_name(options_.signals[static_cast<std::size_t>(pick(static_cast<int>(options_.signals.size())))]);
        double threshold =
            options_.thresholds[static_cast<std::size_t>(pick(static_cast<int>(options_.thresholds.size())))];
        if (kind % 2 == 0) return formula::GreaterThan{signal, threshold};
        return formula::LessThan{signal, threshold};
    }

    FormulaBox child(int depth) { return std::make_unique<FormulaDefinition>(node(depth)); }

    FormulaDefinition node(int depth) {
        if (depth <= 1 || pick(4) == 0) return leaf();
        switch (pick(7)) {
            case 0:
                return formula::Not{child(depth - 1)};
            case 1: {
                FormulaBox left = child(depth - 1);
                return formula::And{std::move(left), child(depth - 1)};
            }
            case 2: {
                FormulaBox left = child(depth - 1);
                return formula::Or{std::move(left), child(depth - 1)};
            }
            case 3: {
                FormulaBox left = child(depth - 1);
                return formula::Implies{std::move(left), child(depth - 1)};
            }
            case 4:
                return formula::Eventually{child(depth - 1), interval()};
            case 5:
                return formula::Always{child(depth - 1), interval()};
            default: {
                FormulaBox left = child(depth - 1);
                FormulaBox right = child(depth - 1);
                return formula::Until{std::move(left), std::move(right), interval()};
            }
        }
    }

    std::mt19937_64 rng_;
    RandomFormulaOptions options_;
};

}  // namespace wexla
