#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// A node of the incremental evaluation tree over the output value type T: the
// one place with dynamic dispatch. The algorithms behind it are templates over
// T and the evaluation mode; each (node kind, T, mode) is one final class.
//
// Every composite node owns its children exclusively. The operations keep
// this order, the order of the interface's table.
//
// A node with two children asks the left one first, in every operation
// (update, decision_delays, get_temporal_depth, get_signal_identifiers,
// reset, memory_estimate, clone_box): the formula's reading order, which is
// also the order the tree was built in. It is observable where a child
// aborts: of two children that would both abort (a missing variable, a time
// overflow) the left one's abort is the one reported, and when only the
// right one aborts in an update, the left child has already run and what
// its outputs moved in the node stays moved.
template <OutputValueType T>
class Operator {
public:
    virtual ~Operator() = default;

    // A deep copy of the subtree with its whole evaluation state.
    virtual std::unique_ptr<Operator<T>> clone_box() const = 0;

    // Appends the subtree's text in the shared formula notation.
    virtual void fmt(std::string& out) const = 0;

    // The input signals the subtree reads (never a variable's name). And, Or
    // and Until also fill their routing sets from their children's answers,
    // so one call on the root prepares the routing of the whole tree.
    virtual NameSet get_signal_identifiers() = 0;

    // Feeds one synchronised input step and appends the outputs that became
    // available to `out` (the caller owns and clears it, which keeps the hot
    // path free of allocation once the vector has grown). Every output has the
    // signal "output" and valid_until the maximum Duration.
    virtual void update(const Step<double>& step, std::vector<Step<T>>& out) = 0;

    // How far beyond a time t the inputs reach that a verdict for t needs;
    // fixed when the node is built.
    virtual Duration get_temporal_depth() const = 0;

    // (d0, d1): an output for time t has a final lower bound once the
    // subtree's inputs have reached t + d0 and a final upper bound once they
    // have reached t + d1. Recomputed from the children on each call, except
    // where a parent holds them as fixed (has_fixed_decision_delays).
    virtual std::pair<Duration, Duration> decision_delays() const = 0;

    // True when decision_delays gives the same pair on every call and never
    // aborts, so a parent may ask once instead of on every update.
    virtual bool has_fixed_decision_delays() const { return false; }

    // Back to the state after construction, except what a node keeps by its
    // own rules (depths, routing sets, settled marks, cache storage).
    virtual void reset() = 0;

    // Approximate bytes held by the subtree: each node's fixed size plus room
    // (capacity, not length) of its containers, plus its children's.
    virtual std::size_t memory_estimate() const = 0;

protected:
    Operator() = default;
    // For the copies that clone_box makes; no slicing through the interface.
    Operator(const Operator&) = default;
    Operator& operator=(const Operator&) = default;
};

}  // namespace wexla
