#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/operand.hpp"
#include "operators/until/until_sweep_stamp.hpp"
#include "operators/window/cache_positions.hpp"

namespace wexla {

// What decides an Eager bool until verdict, for pending times taken in
// ascending order: two instants, each found by a cursor that only moves
// forward over its cache, so a run of pending times costs amortised constant
// work per sample.
//
// - F, where phi first fails from t on: t itself when phi held at t is
//   false, else the first false phi sample after t;
// - H, where psi first holds from ws on: ws when psi held at ws is true,
//   else the first true psi sample after ws.
//
// The candidate walk, read through these two (L the candidate limit):
// - true once H <= L, H is within what both operands have reported, and
//   H < F: H is the first candidate whose psi is true, and phi holds up to
//   it;
// - otherwise, once phi has failed at a candidate (max(F, ws) <= L), false,
//   unless the time is still open (a failure inside the window beyond what
//   psi has reported, or psi not yet reported up to t);
// - otherwise false for a complete window, and no verdict yet for the rest.
//
// In a cache each sample holds until the next one's timestamp, so the
// sample before an instant is the one that holds there. The cursors are
// rebuilt from the caches when a sample they passed may have changed (a new
// generation) and when a pending time comes before the last one served.
class UntilEagerCursors {
public:
    struct Verdicts {
        Duration left_latest;
        Duration right_latest;
        Duration sync;  // the earlier of the two
    };

    // The verdict at t for window [ws, we] with candidates up to limit; none
    // while it is not decided, or when no phi sample holds at t.
    std::optional<bool> verdict(PositionedCache<bool> left, PositionedCache<bool> right, Duration t, Duration ws,
                                Duration we, Duration limit, const Verdicts& latest) {
        if (!stamp_.follows(left, right, t)) rebuild(left, right, t, ws);
        stamp_.served(t);
        const RingBuffer<bool>& phi = left.samples;
        const RingBuffer<bool>& psi = right.samples;

        const std::size_t held = advance_past(left, left_after_t_, t);
        if (held_sample_before(phi, held, t) == nullptr) return std::nullopt;
        if (ws > limit) return std::nullopt;  // no candidate instant yet

        std::size_t fails = std::max(left.positions.index(phi_fails_), held - 1);
        while (fails < phi.size() && phi[fails].value) ++fails;
        phi_fails_ = left.positions.position(fails);
        const std::optional<Duration> f =
            fails < phi.size() ? std::optional(std::max(t, phi[fails].timestamp)) : std::nullopt;

        const std::size_t after_ws = advance_past(right, right_after_ws_, ws);
        std::size_t holds = std::max(right.positions.index(psi_holds_), after_ws > 0 ? after_ws - 1 : 0);
        while (holds < psi.size() && !psi[holds].value) ++holds;
        psi_holds_ = right.positions.position(holds);

        if (holds < psi.size()) {
            const Duration h = std::max(ws, psi[holds].timestamp);
            if (h <= std::min({limit, latest.left_latest, latest.right_latest}) && (!f || h < *f)) return true;
        }
        if (f && std::max(*f, ws) <= limit) {
            const bool open = (ws <= *f && latest.right_latest < *f) || latest.sync < t;
            if (open) return std::nullopt;
            return false;
        }
        if (we <= latest.left_latest && we <= latest.right_latest) return false;
        return std::nullopt;
    }

    // How often the cursors were built from the caches (the first time too).
    std::uint64_t rebuilds() const { return stamp_.rebuilds(); }

private:
    [[gnu::cold, gnu::noinline]] void rebuild(PositionedCache<bool> left, PositionedCache<bool> right, Duration t,
                                              Duration ws) {
        stamp_.rebuilt(left, right);
        const std::size_t held = left.samples.upper_bound(t);
        left_after_t_ = phi_fails_ = left.positions.position(held > 0 ? held - 1 : 0);
        const std::size_t after_ws = right.samples.upper_bound(ws);
        right_after_ws_ = psi_holds_ = right.positions.position(after_ws > 0 ? after_ws - 1 : 0);
    }

    UntilSweepStamp stamp_;
    // Cache positions: the first phi sample later than the last t (or one
    // before it); the first false phi sample from the one held at t, or where
    // the search for it stopped; the same two for psi, ws and true.
    std::uint64_t left_after_t_ = 0;
    std::uint64_t phi_fails_ = 0;
    std::uint64_t right_after_ws_ = 0;
    std::uint64_t psi_holds_ = 0;
};

}  // namespace wexla
