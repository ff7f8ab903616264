/*
 * Builds UpdateGuard values. for_formula walks the formula tree with an explicit stack, collecting
 * each variable comparison's signal and variable and summing every interval's start and end. It
 * then puts the first unsafe time one second plus twice that sum below the largest Duration. When
 * any sum does not fit, the result is a guard that clears nothing but still keeps the variable
 * reads. variables_set_for supplies the variable half of clears.
 */
#include "monitor/update_guard.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace wexla {

namespace {

// a + b, or nothing when it does not fit.
bool add_into(Duration& sum, Duration span) {
    Duration next;
    // sum is written only after the add fits, so a failed add leaves it as it was.
    if (!add_fits(sum, span, next)) return false;
    sum = next;
    return true;
}

}  // namespace

UpdateGuard UpdateGuard::clearing_nothing() {
    UpdateGuard guard;
    // Every sample time is at or past zero, so clears always fails; zero seconds likewise makes
    // clears_at_once never true.
    guard.first_unsafe_time_ = Duration::zero();
    guard.clears_at_once_below_secs_ = 0;
    return guard;
}

UpdateGuard UpdateGuard::for_formula(const FormulaDefinition& formula) {
    UpdateGuard guard;
    Duration bounds = Duration::zero();
    bool bounds_fit = true;
    const auto add_bounds = [&](const TimeInterval& interval) {
        // Short-circuits: after the first overflow no further add is tried and bounds_fit stays
        // false.
        bounds_fit = bounds_fit && add_into(bounds, interval.start) && add_into(bounds, interval.end);
    };
    // An explicit stack: a formula built node by node may be of any depth.
    std::vector<const FormulaDefinition*> pending{&formula};
    while (!pending.empty()) {
        const FormulaDefinition* f = pending.back();
        pending.pop_back();
        std::visit(
            [&](const auto& n) {
                using N = std::decay_t<decltype(n)>;
                if constexpr (std::is_same_v<N, formula::GreaterThanVar> || std::is_same_v<N, formula::LessThanVar>) {
                    guard.variable_reads_.push_back({n.signal, n.variable});
                }
                if constexpr (requires { n.interval; }) add_bounds(n.interval);
                if constexpr (requires { n.child; }) pending.push_back(n.child.get());
                if constexpr (requires { n.left; }) pending.push_back(n.left.get());
                if constexpr (requires { n.right; }) pending.push_back(n.right.get());
            },
            f->node);
    }
    // Twice the bounds, and a second for the nanosecond steps of linear
    // interpolation.
    Duration margin = Duration::from_secs(1);
    // Example: bounds summing to 10s give a margin of 1 + 10 + 10 = 21s, so first_unsafe_time_ is
    // 21s below the maximum.
    if (!bounds_fit || !add_into(margin, bounds) || !add_into(margin, bounds)) {
        UpdateGuard none = clearing_nothing();
        none.variable_reads_ = std::move(guard.variable_reads_);
        return none;
    }
    guard.first_unsafe_time_ = saturating_sub(Duration::max(), margin);
    // A step whose whole seconds are below the unsafe time's seconds is surely earlier than it, so
    // one integer comparison suffices; with variables to check, the fast path is turned off.
    guard.clears_at_once_below_secs_ = guard.variable_reads_.empty() ? guard.first_unsafe_time_.secs : 0;
    return guard;
}

bool UpdateGuard::variables_set_for(const Step<double>& step, const VariablesContext& variables) const {
    for (const VariableRead& read : variable_reads_) {
        // Only reads on the step's own signal are checked; reads of other signals do not hold it
        // back.
        if (read.signal == step.signal && !variables.contains(read.variable.view())) return false;
    }
    return true;
}

}  // namespace wexla
