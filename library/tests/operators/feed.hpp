#pragma once

// Driving a node by hand: one input sample, and what one update returns.

#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "operators/operator.hpp"
#include "operators/same_value.hpp"

namespace wexla {

// A sample of a signal at t, valid until further notice.
inline Step<double> sample(const char* signal, double value, Duration t) { return {intern_name(signal), value, t}; }

// The outputs of one update, as (time, value).
template <typename T>
std::vector<Timed<T>> feed(Operator<T>& node, const Step<double>& step) {
    std::vector<Step<T>> out;
    node.update(step, out);
    return timed(out);
}

}  // namespace wexla
