/*
 * Provides the atomic predicate's helpers that are not templates: the time arithmetic that places
 * a verdict change between two interpolated samples, the abort for a variable missing from the
 * context, and the text of a leaf in formula notation.
 */
#include "operators/atomic_predicate.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal_error.hpp"
#include "core/number_text.hpp"

namespace wexla {

std::optional<Duration> linear_crossing_time(Duration t0, Duration t1, double y0, double y1, double th) {
    if (t1 < t0) return std::nullopt;
    const Duration dt = saturating_sub(t1, t0);
    // Example: y0 = 0, y1 = 2, th = 1 gives frac 0.5, halfway; a flat line gives an infinite or
    // NaN fraction, which the next check rejects.
    double frac = (th - y0) / (y1 - y0);
    if (!std::isfinite(frac)) return std::nullopt;
    frac = std::clamp(frac, 0.0, 1.0);
    // frac is in [0, 1] (perhaps -0.0, which converts to zero), so the offset
    // is never negative; rounding can still carry it to 2^64 seconds.
    const double offset_seconds = frac * duration_to_seconds(dt);
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(offset_seconds < kTwoTo64)) return std::nullopt;
    const Duration c = t0 + seconds_to_duration(offset_seconds);
    // Rounding can land on an end: t0 = 0, t1 = 10 ns and frac 0.04 give 0.4 ns, which rounds to
    // t0, so there is no crossing.
    if (t0 < c && c < t1) return c;
    return std::nullopt;
}

std::optional<Duration> next_instant_before(Duration bound, Duration t) {
    const Duration next = t + Duration::from_nanos(1);
    if (next < bound) return next;
    return std::nullopt;
}

void fatal_variable_not_found(InternedName variable) {
    std::string message = "Variable '";
    message += variable.view();
    message += "' not found in context";
    fatal(std::move(message));
}

void predicate_fmt(const PredicateKind& kind, std::string& out) {
    std::visit(
        [&out](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, predicate::True>) {
                out += "True";
            } else if constexpr (std::is_same_v<K, predicate::False>) {
                out += "False";
            } else {
                constexpr bool greater =
                    std::is_same_v<K, predicate::GreaterThan> || std::is_same_v<K, predicate::GreaterThanVar>;
                out += k.signal.view();
                out += greater ? " > " : " < ";
                // A constant prints as its shortest decimal, a variable as its name after '$'.
                if constexpr (requires { k.threshold; }) {
                    append_shortest_decimal(out, k.threshold);
                } else {
                    out += '$';
                    out += k.variable.view();
                }
            }
        },
        kind);
}

}  // namespace wexla
