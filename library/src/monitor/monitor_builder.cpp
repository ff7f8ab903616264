/*
 * Assembles a monitor engine from a builder value. Each setter takes the builder by value, changes
 * one field and returns it, so calls can be chained. build first runs the checks in accepted_depth
 * on the caller's stack. It then runs build_checked on a stack sized for the formula's depth.
 * build_checked reads the signals and the update guard from the formula before make_root consumes
 * it, then sets up the synchronizer and its initial values and constructs MonitorEngine. Refusals
 * are returned as message strings in std::expected.
 */
#include "monitor/monitor_builder.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/deep_call.hpp"
#include "core/duration.hpp"
#include "core/nesting_limit.hpp"
#include "monitor/build_operator.hpp"
#include "monitor/naive_evaluator.hpp"
#include "monitor/naive_formula.hpp"
#include "monitor/update_guard.hpp"
#include "operators/operator.hpp"

namespace wexla {

// The builder is taken by value, so the caller's own builder changes only if the result is
// assigned back to it.
MonitorBuilder set_formula(MonitorBuilder builder, FormulaDefinition formula) {
    builder.formula = std::move(formula);
    return builder;
}

MonitorBuilder set_semantics(MonitorBuilder builder, Semantics semantics) {
    builder.semantics = semantics;
    return builder;
}

MonitorBuilder set_algorithm(MonitorBuilder builder, Algorithm algorithm) {
    builder.algorithm = algorithm;
    return builder;
}

MonitorBuilder set_signal_interpolation(MonitorBuilder builder, SignalInterpolation interpolation) {
    builder.signal_interpolation = interpolation;
    return builder;
}

MonitorBuilder set_variables(MonitorBuilder builder, VariablesContext variables) {
    builder.variables = std::move(variables);
    return builder;
}

MonitorBuilder initialize_signals(MonitorBuilder builder, std::span<const std::pair<InternedName, double>> values) {
    for (const auto& [name, value] : values) builder.initial_values.insert_or_assign(name, value);
    return builder;
}

MonitorBuilder initialize_signal(MonitorBuilder builder, InternedName name, double value) {
    // An earlier value for the same name is replaced.
    builder.initial_values.insert_or_assign(name, value);
    return builder;
}

MonitorBuilder initialize_signals_to_zero(MonitorBuilder builder) {
    // Only sets the flag; build_checked fills in the zeros, and only for formulas over two or more
    // signals.
    builder.zero_fill = true;
    return builder;
}

namespace {

constexpr std::string_view kFormulaRequired = "Formula definition is required";
constexpr std::string_view kLinearRobustnessInterval =
    "Linear signal interpolation is not supported for RobustnessInterval. Use a qualitative semantics for linear "
    "interpolation or ZeroOrderHold otherwise";
constexpr std::string_view kLinearDelayedQuantitative =
    "Linear signal interpolation is not supported for DelayedQuantitative. Use a qualitative semantics for linear "
    "interpolation or ZeroOrderHold otherwise.";
constexpr std::string_view kLinearNaive = "Linear signal interpolation is not supported by the Naive algorithm.";
constexpr std::string_view kNaiveRosiEager = "Naive algorithm does not support RoSI/Eager evaluation";
constexpr std::string_view kInitialValuesRequired =
    "Every signal of a formula over more than one signal must be given an initial value: use initialize_signal, "
    "initialize_signals, or initialize_signals_to_zero.";

std::string nesting_message() {
    // The message includes the limit, so it always matches kMaxNestingDepth.
    return "Formula nesting exceeds the maximum depth of " + std::to_string(kMaxNestingDepth);
}

// The checks that come before anything is built, in their order; the first
// that fails gives the message. Passed, they give the formula's nesting depth.
std::expected<std::size_t, std::string> accepted_depth(const MonitorBuilder& builder) {
    // A missing formula is refused before any other check.
    if (!builder.formula) return std::unexpected(std::string(kFormulaRequired));
    if (builder.signal_interpolation == SignalInterpolation::Linear) {
        // The Linear checks run in a fixed order: Linear with Naive and RobustnessInterval reports
        // the RobustnessInterval message, not the Naive one.
        if (builder.semantics == Semantics::RobustnessInterval) {
            return std::unexpected(std::string(kLinearRobustnessInterval));
        }
        if (builder.semantics == Semantics::DelayedQuantitative) {
            return std::unexpected(std::string(kLinearDelayedQuantitative));
        }
        if (builder.algorithm == Algorithm::Naive) return std::unexpected(std::string(kLinearNaive));
    } else if (builder.algorithm == Algorithm::Naive &&
               (builder.semantics == Semantics::RobustnessInterval ||
                builder.semantics == Semantics::EagerQualitative)) {
        // Reached only when interpolation is not Linear; Linear with Naive has already been
        // refused above with its own message.
        return std::unexpected(std::string(kNaiveRosiEager));
    }
    // The tree, the naive formula and their walks recurse once per level.
    const std::size_t depth = formula_depth(*builder.formula);
    // A depth equal to kMaxNestingDepth is accepted; only deeper formulas are refused.
    if (depth > kMaxNestingDepth) return std::unexpected(nesting_message());
    return depth;
}

// Consumes the builder's formula.
template <OutputValueType T>
std::unique_ptr<Operator<T>> make_root(MonitorBuilder& builder) {
    // The formula is moved out and the optional is reset, so builder.formula is empty afterwards;
    // callers must read anything they need from the formula before this runs.
    FormulaDefinition formula = std::move(*builder.formula);
    builder.formula.reset();
    if (builder.algorithm == Algorithm::Naive) {
        // The naive path ignores the variables context and the interpolation; Linear with Naive
        // was already refused.
        return std::make_unique<NaiveEvaluator<T>>(to_naive_formula(std::move(formula)));
    }
    const bool linear = builder.signal_interpolation == SignalInterpolation::Linear;
    std::unique_ptr<Operator<T>> root =
        build_operator<T>(std::move(formula), builder.semantics, builder.variables, linear);
    // Fills the routing set of every And, Or and Until node.
    (void)root->get_signal_identifiers();
    // The routing sets are filled by this point, so the engine receives a root ready for updates.
    return root;
}

// Everything after the checks: it recurses over the formula, and frees what
// it built when it fails.
template <OutputValueType T>
std::expected<MonitorEngine<T>, std::string> build_checked(MonitorBuilder& builder, std::size_t depth) {
    // The formula's signals, collected before the formula is handed to the
    // root (which consumes it).
    NameSet signals;
    formula_signal_identifiers(*builder.formula, signals);
    // The guard, like the signal set, is taken from the formula here because make_root empties
    // builder.formula on the next line.
    UpdateGuard guard = UpdateGuard::for_formula(*builder.formula);

    // The root is built before the initial-value check; when that check fails, the unique_ptr
    // frees the tree as the error is returned.
    std::unique_ptr<Operator<T>> root = make_root<T>(builder);
    SignalSynchronizer synchronizer(builder.signal_interpolation);
    std::optional<Duration> start_time;
    // With zero or one signal, the initial values and zero fill are not used and start_time stays
    // empty.
    if (signals.size() >= 2) {
        InitialValues values = std::move(builder.initial_values);
        for (InternedName signal : signals) {
            if (builder.zero_fill) {
                // try_emplace keeps values that were given: with signals {x, y}, x given as 1 and
                // zero fill on, x stays 1 and y gets 0.0.
                values.try_emplace(signal, 0.0);
            } else if (!values.contains(signal)) {
                // The first signal without a value, in the set's iteration order, ends the build
                // with the message.
                return std::unexpected(std::string(kInitialValuesRequired));
            }
        }
        if (!values.empty()) start_time = Duration::zero();
        synchronizer.set_initial_values(std::move(values));
    }
    // depth is passed on so the engine can size the stacks for its own recursive calls.
    return MonitorEngine<T>(std::move(synchronizer), start_time, std::move(root), builder.variables,
                            builder.algorithm, builder.semantics, depth, std::move(guard));
}

}  // namespace

template <OutputValueType T>
std::expected<MonitorEngine<T>, std::string> build(MonitorBuilder builder) {
    // A refusal is copied out of the expected; nothing has been built at this point.
    const std::expected<std::size_t, std::string> depth = accepted_depth(builder);
    if (!depth) return std::unexpected(depth.error());
    // The stack reserved is depth times the larger of the per-level build and walk needs, so both
    // the recursive build and the get_signal_identifiers walk in make_root fit on it.
    return deep_call(*depth * std::max(kLevelStack.build, kLevelStack.walk),
                     [&] { return build_checked<T>(builder, *depth); });
}

// Explicit instantiations for the three output types named in the header's extern declarations.
template std::expected<MonitorEngine<bool>, std::string> build<bool>(MonitorBuilder);
template std::expected<MonitorEngine<double>, std::string> build<double>(MonitorBuilder);
template std::expected<MonitorEngine<RobustnessInterval>, std::string> build<RobustnessInterval>(MonitorBuilder);

}  // namespace wexla
