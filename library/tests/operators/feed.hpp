#pragma once

// Driving a node by hand: one input sample, what one update returns, and
// what a cache holds.

#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"
#include "operators/operator.hpp"
#include "operators/same_value.hpp"
#include "operators/seconds.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// A sample of a signal at t, valid until further notice.
inline Step<double> sample(const char* signal, double value, Duration t) { return {intern_name(signal), value, t}; }
inline Step<double> sample(const char* signal, double value, double seconds) {
    return sample(signal, value, at(seconds));
}

// The outputs of one update, as (time, value).
template <typename T>
std::vector<Timed<T>> feed(Operator<T>& node, const Step<double>& step) {
    std::vector<Step<T>> out;
    node.update(step, out);
    return timed(out);
}

// A cache's samples as (time, value).
template <typename T>
std::vector<Timed<T>> cached(const RingBuffer<T>& cache) {
    std::vector<Timed<T>> out;
    for (const Step<T>& s : cache) out.push_back({s.timestamp, s.value});
    return out;
}

}  // namespace wexla
