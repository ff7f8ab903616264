#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// What the composite nodes (And/Or, Eventually/Always, Until) share: one
// update, over a record of the family's state and steps, the evaluation of
// the node's mode (the family's reference algorithm, with the state that
// mode alone keeps) and a route (reference_route.hpp).
//
// The record answers, for mode M:
// - `collect<M>(step)`: routes the step to the children and collects their
//   outputs (a family may take them in here already); gives the intake;
// - `kPassBeforeIntake`, and if true `context_before_intake<M>(intake)`: the
//   context of a pass over what is known before the new outputs go in, when
//   that pass has anything to do;
// - `take_in<M>(intake)`: takes the outputs in and schedules what they
//   touch; false when there is nothing to evaluate (nothing is then
//   evaluated, retired or pruned);
// - `context_after_intake<M>(intake, step)`: the context of the pass after;
// - `retire(finished)` after the pass before intake, and
//   `retire_and_prune(finished, context)` after the last pass.
// The evaluation answers `evaluate(record, context, out)` with a Finished.
//
// The operations the record answers alone are answered here too.
template <OutputValueType T, EvaluationMode M, typename Record, typename Evaluation, typename Route>
class CompositeNode : public Operator<T> {
public:
    // Flattened: the per-sample path is dozens of tiny Duration, ring and
    // value operations, which GCC's growth limits would otherwise leave as
    // calls in a function this size. The rare paths are marked cold (or
    // noinline where their frame would grow every level's stack: the update
    // takes its frame once per nesting level, since the children are
    // updated from it) and stay out.
    [[gnu::flatten]] void update(const Step<double>& step, std::vector<Step<T>>& out) final {
        const auto intake = record_.template collect<M>(step);
        if (Route::template update<M>(record_, evaluation_, intake, out)) [[likely]] return;
        if constexpr (Record::kPassBeforeIntake) {
            if (const auto before = record_.template context_before_intake<M>(intake)) {
                record_.retire(route_.template evaluate<M>(record_, evaluation_, *before, out));
            }
        }
        if (!record_.template take_in<M>(intake)) return;
        decltype(auto) after = record_.template context_after_intake<M>(intake, step);
        record_.retire_and_prune(route_.template evaluate<M>(record_, evaluation_, after, out), after);
    }

    NameSet get_signal_identifiers() final { return record_.get_signal_identifiers(); }
    Duration get_temporal_depth() const final { return record_.depth; }
    std::pair<Duration, Duration> decision_delays() const final { return record_.decision_delays(); }
    bool has_fixed_decision_delays() const final { return record_.has_fixed_decision_delays(); }
    void reset() final {
        record_.reset();
        evaluation_.reset();
        route_.reset();
    }
    std::size_t memory_estimate() const final { return record_.memory_estimate(); }

    // Read access, for inspection.
    const Record& record() const { return record_; }
    const Evaluation& evaluation() const { return evaluation_; }
    const Route& route() const { return route_; }

protected:
    template <typename... Args>
    explicit CompositeNode(Args&&... args) : record_(std::forward<Args>(args)...) {}

    Record record_;
    [[no_unique_address]] Evaluation evaluation_;
    [[no_unique_address]] Route route_;
};

}  // namespace wexla
