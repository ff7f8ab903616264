#pragma once

#include <algorithm>
#include <cstddef>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// The events of an until window that a sweep folds: every sample time of
// either operand's cache later than the window start ws and not later than
// limit, ascending and each once (a time in both caches is one event).
//
// `left` and `right` index the first samples of phi and psi not yet taken
// as events; a side still at or before ws (the last limit was below this
// window's start) first moves on past it. For each event e, `take(e,
// phi_at_e, psi_at_e)` gets phi's sample at e (null where phi has none
// there) and psi's sample at e or the last one before it (null before
// psi's first sample), whether or not it still holds at e. `take` returns
// false to stop the merge there; the merge then returns false, with both
// indices past that event. It returns true once the next event lies beyond
// limit or none is left, with `left` the index of the first phi sample
// after limit.
template <typename T, typename Take>
bool merge_until_events(const RingBuffer<T>& phi, const RingBuffer<T>& psi, std::size_t& left, std::size_t& right,
                        Duration ws, Duration limit, Take&& take) {
    // Walked in locals, which `take` cannot reach (it may write the
    // caller's state, indices included as far as the compiler knows).
    std::size_t l = left;
    std::size_t r = right;
    const auto stop = [&](bool taken_all) {
        left = l;
        right = r;
        return taken_all;
    };
    while (l < phi.size() && phi[l].timestamp <= ws) ++l;
    while (r < psi.size() && psi[r].timestamp <= ws) ++r;
    for (;;) {
        const bool phi_has = l < phi.size();
        const bool psi_has = r < psi.size();
        if (!phi_has && !psi_has) return stop(true);
        const Duration e = !psi_has   ? phi[l].timestamp
                           : !phi_has ? psi[r].timestamp
                                      : std::min(phi[l].timestamp, psi[r].timestamp);
        if (e > limit) return stop(true);
        const Step<T>* phi_at_e = nullptr;
        if (phi_has && phi[l].timestamp == e) phi_at_e = &phi[l++];
        const Step<T>* psi_at_e = nullptr;
        if (psi_has && psi[r].timestamp == e) {
            psi_at_e = &psi[r++];
        } else if (r > 0) {
            psi_at_e = &psi[r - 1];
        }
        if (!take(e, phi_at_e, psi_at_e)) return stop(false);
    }
}

}  // namespace wexla
