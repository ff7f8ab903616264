#pragma once

#include <cstddef>
#include <utility>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// What the composite nodes (And/Or, Eventually/Always, Until) share: a record
// of the family's state and steps, and the evaluation of the node's mode with
// the state that mode alone keeps. Every family's update is the same short
// sequence over them: intake (and scheduling) in the record, the mode's
// evaluate, then retirement and pruning in the record. The operations the
// record answers alone are answered here.
template <OutputValueType T, typename Record, typename Evaluation>
class CompositeNode : public Operator<T> {
public:
    NameSet get_signal_identifiers() final { return record_.get_signal_identifiers(); }
    Duration get_temporal_depth() const final { return record_.depth; }
    std::pair<Duration, Duration> decision_delays() const final { return record_.decision_delays(); }
    bool has_fixed_decision_delays() const final { return record_.has_fixed_decision_delays(); }
    void reset() final {
        record_.reset();
        evaluation_.reset();
    }
    std::size_t memory_estimate() const final { return record_.memory_estimate(); }

    // Read access, for inspection.
    const Record& record() const { return record_; }
    const Evaluation& evaluation() const { return evaluation_; }

protected:
    template <typename... Args>
    explicit CompositeNode(Args&&... args) : record_(std::forward<Args>(args)...) {}

    Record record_;
    [[no_unique_address]] Evaluation evaluation_;
};

}  // namespace wexla
