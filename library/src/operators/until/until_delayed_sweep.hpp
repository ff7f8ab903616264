#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/until/until_event_merge.hpp"
#include "operators/until/until_fold.hpp"
#include "operators/until/until_sweep_stamp.hpp"
#include "operators/window/cache_positions.hpp"
#include "operators/window/monotone_wedge.hpp"
#include "operators/window/two_stacks_window.hpp"

namespace wexla {

// The until values of complete windows (bool or f64), for pending times
// taken in ascending order, with what one window folded carried over to the
// next. For t with window start ws and candidate limit L (ws <= L):
//
//   U(t) = apply( window_start(psi held at ws) + events in (ws, L],  P )
//   P    = phi held at t AND phi's samples in (t, ws]
//
// (UntilFold). The samples in (t, ws] are a window with both ends moving
// forward, kept in a monotone wedge; the events in (ws, L] are folded by two
// stacks. Each sample goes into and out of each once, so a run of pending
// times costs amortised constant work per sample, whatever the window's
// length. The result equals the candidate walk's to the bit: the folds
// select operands, and where every candidate is NaN the walk's NaN is that
// of the last phi sample up to L, which is read directly.
//
// The state reads only samples up to what it has folded, and follows the
// caches as they grow at the back and are pruned at the front. It is rebuilt
// from the caches (the cost of one walk) when a sample it may have read
// changed (a new generation), when a pending time comes before the last one
// served (a rescheduled revision), and when L falls below an event already
// folded (a step of an unrelated signal lagging behind).
template <typename T>
class UntilDelayedSweep {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, double>, "intervals are folded by the walk");
    using Fold = UntilFold<T>;
    using Element = typename Fold::Element;

public:
    // The until value at t over the candidates in [ws, limit] (ws <= limit),
    // none when no phi sample holds at t. Both operands have reported up to
    // limit.
    std::optional<T> until_value(PositionedCache<T> left, PositionedCache<T> right, Duration t, Duration ws,
                                 Duration limit) {
        if (!follows(left, right, t, limit)) rebuild(left, right, t, ws);
        stamp_.served(t);
        const RingBuffer<T>& phi = left.samples;
        const RingBuffer<T>& psi = right.samples;

        const std::size_t held = advance_past(left, left_after_t_, t);
        const Step<T>* phi_held = held_sample_before(phi, held, t);
        if (phi_held == nullptr) return std::nullopt;
        const T& phi_at_t = phi_held->value;

        std::size_t next = std::max(left.positions.index(phi_next_), held);
        for (; next < phi.size() && phi[next].timestamp <= ws; ++next) {
            phi_after_t_.push(phi[next].timestamp, phi[next].value);
        }
        phi_next_ = left.positions.position(next);
        phi_after_t_.drop_through(t);

        const std::size_t psi_held = advance_past(right, right_after_ws_, ws);
        const T psi_at_ws = held_or_unknown(psi_held > 0 ? &psi[psi_held - 1] : nullptr, ws);

        const std::optional<T> later_phi = phi_after_t_.fold();
        const T meet = later_phi ? OutputValue<T>::conjoin(phi_at_t, *later_phi) : phi_at_t;
        // Where the walk stops at its first candidate, so does the sweep: the
        // events wait (the next window that needs them catches up).
        const T start = OutputValue<T>::conjoin(psi_at_ws, meet);
        if (Fold::closes(start, meet)) return start;

        const std::size_t phi_end = fold_events(left, right, ws, limit);
        Element window = Fold::window_start(psi_at_ws);
        if (const std::optional<Element> inside = events_.fold()) window = Fold::combine(window, *inside);
        const T value = Fold::apply(window, meet);
        if constexpr (std::is_same_v<T, double>) {
            // Every candidate is NaN: the walk's last candidate is phi's
            // running NaN there, the bits of the last phi sample up to L.
            if (std::isnan(value)) return phi[phi_end - 1].value;
        }
        return value;
    }

    // How often the state was built from the caches (the first time too).
    std::uint64_t rebuilds() const { return stamp_.rebuilds(); }

private:
    // Whether the state can go on from the last pending time to t.
    bool follows(PositionedCache<T> left, PositionedCache<T> right, Duration t, Duration limit) const {
        return stamp_.follows(left, right, t) && (events_.empty() || events_.newest() <= limit);
    }

    [[gnu::cold, gnu::noinline]] void rebuild(PositionedCache<T> left, PositionedCache<T> right, Duration t,
                                              Duration ws) {
        stamp_.rebuilt(left, right);
        phi_after_t_.clear();
        events_.clear();
        left_after_t_ = phi_next_ = left.positions.position(left.samples.upper_bound(t));
        event_left_ = left.positions.position(left.samples.upper_bound(ws));
        right_after_ws_ = event_right_ = right.positions.position(right.samples.upper_bound(ws));
    }

    // Drops the events at or before ws and takes in those up to limit
    // (merge_until_events), with psi as the walk reads it there. Returns the
    // index of the first phi sample after limit.
    std::size_t fold_events(PositionedCache<T> left, PositionedCache<T> right, Duration ws, Duration limit) {
        events_.drop_through(ws);
        std::size_t l = left.positions.index(event_left_);
        std::size_t r = right.positions.index(event_right_);
        merge_until_events(left.samples, right.samples, l, r, ws, limit,
                           [this](Duration e, const Step<T>* phi_at_e, const Step<T>* psi_at_e) {
                               const std::optional<T> phi = phi_at_e ? std::optional(phi_at_e->value) : std::nullopt;
                               events_.push(e, Fold::event(phi, held_or_unknown(psi_at_e, e)));
                               return true;
                           });
        event_left_ = left.positions.position(l);
        event_right_ = right.positions.position(r);
        return l;
    }

    UntilSweepStamp stamp_;
    // Cache positions: the first phi sample later than the last t; the first
    // not yet in the wedge; the first psi sample later than the last ws; the
    // first samples of each side not yet taken as events.
    std::uint64_t left_after_t_ = 0;
    std::uint64_t phi_next_ = 0;
    std::uint64_t right_after_ws_ = 0;
    std::uint64_t event_left_ = 0;
    std::uint64_t event_right_ = 0;
    MonotoneWedge<ConjunctionFold, T> phi_after_t_;  // phi's samples in (t, ws]
    TwoStacksWindow<Fold> events_;                   // the events in (ws, limit]
};

}  // namespace wexla
