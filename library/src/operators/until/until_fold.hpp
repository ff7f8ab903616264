#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "operators/output_value.hpp"

namespace wexla {

// The until value of a window, split at its start. For a pending time t with
// window [ws, we] and candidates up to a limit L:
//
//   U(t) = OR over the candidates c of ( psi(c) AND phi over [t, c] )
//        = apply( window_start(psi(ws)) + events in (ws, L],  P )
//
// where P, phi over [t, ws], is shared by every candidate, and `+` is the
// combine below. Each event is a sample time of either operand inside the
// window; it carries phi's sample there (if any) and psi as it holds there.
// A folded stretch of events says what the stretch adds to the until value
// given the conjunction of phi that comes into it, and how far it lowers
// that conjunction. Combining is associative but not commutative: a later
// candidate needs phi to hold over everything before it. (The backward
// recurrence of the untimed until, z_i = max(min(phi_i, psi_i), min(phi_i,
// z_i+1)), of Donze, Ferrere and Maler, "Efficient robust monitoring for
// STL", CAV 2013, arranged for a sliding window.)
template <typename T>
struct UntilFold;

template <>
struct UntilFold<bool> {
    struct Element {
        bool phi = true;     // phi throughout the stretch
        bool until = false;  // some candidate of the stretch has psi and phi up to it
    };

    // phi: none when the event is a sample of psi alone.
    static Element event(std::optional<bool> phi, bool psi) {
        const bool a = phi.value_or(true);
        return {a, psi && a};
    }
    static Element window_start(bool psi) { return {true, psi}; }

    static Element combine(const Element& x, const Element& y) {
        return {x.phi && y.phi, x.until || (x.phi && y.until)};
    }

    // The until value of a stretch given the conjunction of phi before it.
    static bool apply(const Element& x, bool meet) { return meet && x.until; }

    // Whether the first candidate's value `start` already is the until value
    // of the whole window: every later candidate lies at or below the
    // incoming conjunction `meet`, so once start reaches it nothing joins.
    static bool closes(bool start, bool meet) { return start == meet; }
};

// min_num and max_num ignore a NaN operand, so NaN stands for "absent" and
// the values are no lattice: min(x, max(y, NaN)) differs from max(min(x, y),
// min(x, NaN)). A stretch is therefore read as the function it is of the
// conjunction m coming into it: each candidate adds min(m, its own part),
// where its own part is psi at it with the phi samples of the stretch up to
// it. A candidate whose own part is absent adds m itself (`passes_meet`);
// the others add min(m, until). With m absent the stretch adds `until`.
// Combining composes these functions, so it is associative by construction,
// and every non-NaN result is one of the operands, to the bit.
template <>
struct UntilFold<double> {
    static constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

    struct Element {
        double phi = kAbsent;    // min_num of the stretch's phi samples
        double until = kAbsent;  // max_num of the candidates' own parts
        bool passes_meet = false;
    };

    static Element event(std::optional<double> phi, double psi) {
        const double a = phi.value_or(kAbsent);
        const double own = min_num(psi, a);
        return {a, own, std::isnan(own)};
    }
    static Element window_start(double psi) { return {kAbsent, psi, std::isnan(psi)}; }

    // x then y: y's candidates see x's phi on top of the incoming
    // conjunction. Where y passes its conjunction through, it adds min(m,
    // x.phi), which is min(m, until) with until = x.phi, or m itself when
    // x.phi is absent.
    static Element combine(const Element& x, const Element& y) {
        const bool x_phi_absent = std::isnan(x.phi);
        const double y_part = x_phi_absent ? y.until : (y.passes_meet ? x.phi : min_num(x.phi, y.until));
        return {min_num(x.phi, y.phi), max_num(x.until, y_part), x.passes_meet || (y.passes_meet && x_phi_absent)};
    }

    // A stretch that does not pass its conjunction through has a candidate
    // with its own part, so its until is not absent.
    static double apply(const Element& x, double meet) {
        if (std::isnan(meet)) return x.until;
        return x.passes_meet ? meet : min_num(meet, x.until);
    }

    // As for bool, to the bit; an absent meet closes nothing (a later phi
    // sample can still raise it).
    static bool closes(double start, double meet) {
        return !std::isnan(meet) && std::bit_cast<std::uint64_t>(start) == std::bit_cast<std::uint64_t>(meet);
    }
};

}  // namespace wexla
