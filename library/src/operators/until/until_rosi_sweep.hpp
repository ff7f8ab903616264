#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "core/duration.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "operators/settled_frontier.hpp"
#include "operators/until/until_event_merge.hpp"
#include "operators/until/until_fold.hpp"
#include "operators/until/until_window_values.hpp"
#include "operators/window/monotone_wedge.hpp"
#include "operators/window/two_stacks_window.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// An interval's two bounds folded side by side: the interval operations are
// bound-wise min_num and max_num, so each bound is an f64 until of its own.
struct UntilIntervalFold {
    using Lane = UntilFold<double>;
    struct Element {
        Lane::Element lo;
        Lane::Element hi;
    };
    static Element combine(const Element& x, const Element& y) {
        return {Lane::combine(x.lo, y.lo), Lane::combine(x.hi, y.hi)};
    }
};

// One Rosi update's until values over intervals, for its pending times in
// ascending order: a fresh sweep per update (what one update takes as final
// or widens is fixed for that update only), with each operand value widened
// as that update's frontiers and the children's decision delays say. The
// windows of ascending pending times rise at both ends within an update, so
// one pass costs O(pending times + samples in their windows) instead of one
// walk per pending time.
//
// As for Delayed (UntilDelayedSweep), a window splits at its start into P,
// phi's conjunction over [t, ws] (the held value at t widened, the samples
// after it as they are), and the fold of the events in (ws, L]. What the
// interval mode adds:
// - beyond phi's frontier a candidate takes only phi's upper bound, so its
//   lower bound is -inf: such events fold -inf into the lower lane;
// - there the walk reads a NaN upper bound of phi's running conjunction as
//   +inf. That can only happen when P's upper bound is NaN, so such a time
//   is left to the walk;
// - an incomplete window also needs phi's conjunction up to where psi stops
//   being final (`meet_where_psi_unknown`), a third window with rising ends,
//   kept in a wedge of upper bounds (only that bound is read).
//
// Where every candidate's lower bound is NaN, the walk's is that of the last
// phi sample up to L, read directly. Where a widening's time sum would not
// fit, the walk, which aborts there if it gets that far, takes over for the
// rest of the update.
class UntilRosiSweep {
    using I = RobustnessInterval;
    using Lane = UntilFold<double>;

public:
    // What one update reads of its operands: their caches and how far each
    // child has reported and settled in this update.
    struct Operands {
        const RingBuffer<I>* left;
        const RingBuffer<I>* right;
        OperandReach left_reach;
        OperandReach right_reach;
    };

    enum class Outcome {
        Value,  // `window` holds t's values
        Stop,   // no phi sample holds at t, or no candidate instant
        Walk,   // t is the walk's
    };

    // A new update's pass. The caches must not change until the next one.
    void start(const Operands& operands) {
        in_ = operands;
        broken_ = false;
        phi_held_ = phi_next_ = meet_next_ = event_left_ = 0;
        psi_held_ = event_right_ = 0;
        phi_lo_.clear();
        phi_hi_.clear();
        meet_hi_.clear();
        events_.clear();
    }

    // Where the candidate walk of t starts: the indices of the first phi
    // sample later than t and of the first psi sample later than ws. The
    // times of one pass come in ascending order.
    std::pair<std::size_t, std::size_t> locate(Duration t, Duration ws) {
        const RingBuffer<I>& phi = *in_.left;
        const RingBuffer<I>& psi = *in_.right;
        while (phi_held_ < phi.size() && phi[phi_held_].timestamp <= t) ++phi_held_;
        while (psi_held_ < psi.size() && psi[psi_held_].timestamp <= ws) ++psi_held_;
        return {phi_held_, psi_held_};
    }

    // Whether to try a brief walk before the sweep for the next time, and
    // how that went: after a brief walk that ran over, the next ones are
    // skipped for a while, longer each time, so that slow signals, where
    // every window runs long, hardly pay for the tries.
    bool brief_walk_due() {
        if (brief_wait_ == 0) return true;
        --brief_wait_;
        return false;
    }
    void brief_walk_ended(bool settled) {
        brief_backoff_ = settled ? 0 : std::min<std::uint32_t>(2 * brief_backoff_ + 1, kMaxBackoff);
        brief_wait_ = brief_backoff_;
    }

    // t's values with window start ws and candidates up to limit; the times
    // of one pass come in ascending order, with rising limits. Of
    // meet_where_psi_unknown only the upper bound is computed (the lower one
    // is -inf): the walk reads no more of it.
    Outcome evaluate(Duration t, Duration ws, Duration limit, UntilWindowValues<I>& window) {
        if (broken_) return Outcome::Walk;
        const RingBuffer<I>& phi = *in_.left;
        const RingBuffer<I>& psi = *in_.right;

        locate(t, ws);
        const Step<I>* phi_held = held_sample_before(phi, phi_held_, t);
        if (phi_held == nullptr) return Outcome::Stop;
        // Widened before the candidates are looked at, as the walk does (the
        // sums may abort).
        const I phi_at_t = value_at(*phi_held, t, in_.left_reach);
        if (ws > limit) return Outcome::Stop;

        phi_next_ = std::max(phi_next_, phi_held_);
        for (; phi_next_ < phi.size() && phi[phi_next_].timestamp <= ws; ++phi_next_) {
            phi_lo_.push(phi[phi_next_].timestamp, phi[phi_next_].value.lo);
            phi_hi_.push(phi[phi_next_].timestamp, phi[phi_next_].value.hi);
        }
        phi_lo_.drop_through(t);
        phi_hi_.drop_through(t);
        const I meet{conjoin(phi_at_t.lo, phi_lo_.fold()), conjoin(phi_at_t.hi, phi_hi_.fold())};
        if (std::isnan(meet.hi)) return Outcome::Walk;

        // The first candidate: the walk always reaches it.
        // psi as the walk reads it: unknown beyond what the right child has
        // reported or where no sample holds.
        const I psi_at_ws = held_or_unknown(in_.right_reach, psi_held_ > 0 ? &psi[psi_held_ - 1] : nullptr, ws);
        // Beyond phi's frontier only its upper bound holds.
        const double start_lo = within_frontier(ws, in_.left_reach.frontier) ? psi_at_ws.lo : kMinusInf;
        // Where the walk stops at its first candidate, so does the sweep
        // (the events and the third wedge wait; the next window that needs
        // them catches up). The walk's meet_where_psi_unknown is then meet,
        // and the until value's upper bound, at least meet's, absorbs it.
        const I start{min_num(start_lo, meet.lo), min_num(psi_at_ws.hi, meet.hi)};
        if (Lane::closes(start.lo, meet.lo) && Lane::closes(start.hi, meet.hi)) {
            window = {start, {kMinusInf, meet.hi}};
            return Outcome::Value;
        }

        if (!fold_events(ws, limit)) {
            broken_ = true;
            return Outcome::Walk;
        }
        UntilIntervalFold::Element whole{Lane::window_start(start_lo), Lane::window_start(psi_at_ws.hi)};
        if (const std::optional<UntilIntervalFold::Element> inside = events_.fold()) {
            whole = UntilIntervalFold::combine(whole, *inside);
        }
        window.until = {Lane::apply(whole.lo, meet.lo), Lane::apply(whole.hi, meet.hi)};
        // The upper bound cannot be NaN: meet.hi is not, and every
        // candidate's upper bound is at most it.
        if (std::isnan(window.until.lo)) window.until.lo = phi[event_left_ - 1].value.lo;

        // phi's conjunction up to the last candidate where psi is still
        // final: through max(ws, right_bound), but not beyond limit.
        const Duration psi_known_until = in_.right_reach.frontier ? std::max(ws, *in_.right_reach.frontier) : ws;
        const Duration meet_end = std::min(limit, psi_known_until);
        for (; meet_next_ < phi.size() && phi[meet_next_].timestamp <= meet_end; ++meet_next_) {
            meet_hi_.push(phi[meet_next_].timestamp, phi[meet_next_].value.hi);
        }
        meet_hi_.drop_through(ws);
        window.meet_where_psi_unknown = {kMinusInf, conjoin(meet.hi, meet_hi_.fold())};
        return Outcome::Value;
    }

private:
    static constexpr std::uint32_t kMaxBackoff = 31;
    static constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

    static double conjoin(double a, std::optional<double> b) { return b ? min_num(a, *b) : a; }

    // Drops the events at or before ws and takes in those up to limit
    // (merge_until_events), with psi as the walk reads it there; false where
    // a widening's sum does not fit.
    bool fold_events(Duration ws, Duration limit) {
        events_.drop_through(ws);
        return merge_until_events(
            *in_.left, *in_.right, event_left_, event_right_, ws, limit,
            [this](Duration e, const Step<I>* phi_at_e, const Step<I>* psi_sample) {
                const std::optional<I> psi_at_e = held_or_unknown_if_fits(in_.right_reach, psi_sample, e);
                if (!psi_at_e) return false;
                const std::optional<double> phi_lo = phi_at_e ? std::optional(phi_at_e->value.lo) : std::nullopt;
                const std::optional<double> phi_hi = phi_at_e ? std::optional(phi_at_e->value.hi) : std::nullopt;
                // Beyond phi's frontier a candidate's lower bound is -inf.
                const Lane::Element lo = within_frontier(e, in_.left_reach.frontier)
                                             ? Lane::event(phi_lo, psi_at_e->lo)
                                             : Lane::Element{phi_lo.value_or(Lane::kAbsent), kMinusInf, false};
                events_.push(e, {lo, Lane::event(phi_hi, psi_at_e->hi)});
                return true;
            });
    }

    Operands in_{};
    std::uint32_t brief_backoff_ = 0;
    std::uint32_t brief_wait_ = 0;
    bool broken_ = false;  // a sum did not fit: the walk has the rest of the pass
    // Cache indices: the first phi sample later than t; the first not yet in
    // the P wedges; the first not yet in the meet_where_psi_unknown wedge;
    // the first psi sample later than ws; the first samples not yet taken as
    // events.
    std::size_t phi_held_ = 0;
    std::size_t phi_next_ = 0;
    std::size_t meet_next_ = 0;
    std::size_t event_left_ = 0;
    std::size_t psi_held_ = 0;
    std::size_t event_right_ = 0;
    MonotoneWedge<ConjunctionFold, double> phi_lo_;   // phi's samples in (t, ws], lower bounds
    MonotoneWedge<ConjunctionFold, double> phi_hi_;   // and upper bounds
    MonotoneWedge<ConjunctionFold, double> meet_hi_;  // phi's upper bounds in (ws, min(limit, psi known until)]
    TwoStacksWindow<UntilIntervalFold> events_;  // the events in (ws, limit]
};

}  // namespace wexla
