#pragma once

#include <compare>
#include <cstdint>

namespace wexla {

// A point or span of time: whole seconds plus nanoseconds below one second.
// The maximum value stands for an open end ("valid until further notice").
//
// The nanoseconds take a whole 8 bytes, so a Duration has no padding: a
// copy then moves two words, and a load of the second word is served from
// the store that wrote it. With a 4-byte field, a copy read the field and
// its padding as one word after a 4-byte store, which the processor cannot
// forward: a stall each time an operator read the output its child had just
// written. Compact records (StepStore, OutputRecord) keep 4 bytes.
struct Duration {
    std::uint64_t secs = 0;
    std::uint64_t nanos = 0;  // always below kNanosPerSecond

    static constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

    static constexpr Duration zero() { return {}; }
    static constexpr Duration max() { return {UINT64_MAX, kNanosPerSecond - 1}; }
    static constexpr Duration from_secs(std::uint64_t s) { return {s, 0}; }
    static constexpr Duration from_millis(std::uint64_t ms) {
        return {ms / 1000, static_cast<std::uint32_t>(ms % 1000 * 1'000'000)};
    }
    static constexpr Duration from_nanos(std::uint64_t ns) {
        return {ns / kNanosPerSecond, static_cast<std::uint32_t>(ns % kNanosPerSecond)};
    }

    constexpr bool is_zero() const { return secs == 0 && nanos == 0; }
    constexpr bool is_max() const { return *this == max(); }

    friend constexpr bool operator==(const Duration&, const Duration&) = default;
    friend constexpr std::strong_ordering operator<=>(const Duration& a, const Duration& b) {
        if (auto c = a.secs <=> b.secs; c != 0) return c;
        return a.nanos <=> b.nanos;
    }
};

// Aborts with "overflow when adding durations"; kept out of line so that
// the sums on the operators' hot paths inline to a few instructions.
[[noreturn, gnu::cold]] void duration_add_overflow();

// a + b into `sum`; false, with `sum` unspecified, when it does not fit.
inline bool add_fits(Duration a, Duration b, Duration& sum) {
    std::uint64_t nanos = a.nanos + b.nanos;
    std::uint64_t carry = 0;
    if (nanos >= Duration::kNanosPerSecond) {
        nanos -= Duration::kNanosPerSecond;
        carry = 1;
    }
    std::uint64_t secs = 0;
    if (__builtin_add_overflow(a.secs, b.secs, &secs) || __builtin_add_overflow(secs, carry, &secs)) return false;
    sum = {secs, nanos};
    return true;
}

// Exact sum; aborts with "overflow when adding durations" when it does not fit.
inline Duration checked_add(Duration a, Duration b) {
    Duration sum;
    if (!add_fits(a, b, sum)) duration_add_overflow();
    return sum;
}
inline Duration operator+(Duration a, Duration b) { return checked_add(a, b); }

// The earlier and the later of two times, by value: std::min and std::max
// return a reference, which makes the caller store both operands first and
// load the result back, a load wider than the store of the nanoseconds
// that the processor cannot serve from that store.
constexpr Duration earlier_of(Duration a, Duration b) { return b < a ? b : a; }
constexpr Duration later_of(Duration a, Duration b) { return a < b ? b : a; }

// a - b, or zero when b is later than a.
constexpr Duration saturating_sub(Duration a, Duration b) {
    if (b >= a) return Duration::zero();
    if (a.nanos >= b.nanos) return {a.secs - b.secs, a.nanos - b.nanos};
    return {a.secs - b.secs - 1, a.nanos + Duration::kNanosPerSecond - b.nanos};
}

// The whole conversion, every case: aborts, the exact split near a tie.
Duration seconds_to_duration_exact(double seconds);

// Float seconds at the boundary of the library. The conversion rounds to the
// nearest nanosecond, ties to even; it aborts for negative values (-0.0 is not
// negative), NaN, infinity and anything of 2^64 seconds or more.
//
// Every sample's timestamp comes through here, so the common case is inline:
// a time below 2^63 whose nanoseconds the double-precision product decides.
// The whole part and the fraction split exactly (as in
// seconds_to_duration_exact), and fraction * 1e9 in double precision is
// within 2^-24 of the exact product (below 2^30), so unless its own fraction
// lies within 2^-20 of one half it rounds to the same whole nanosecond.
// Anything else, NaN included, takes the full routine, which computes the
// product exactly.
inline Duration seconds_to_duration(double seconds) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (seconds >= 0.0 && seconds < kTwoTo63) {
        const auto secs = static_cast<std::int64_t>(seconds);
        const double fraction = seconds - static_cast<double>(secs);
        const auto whole_secs = static_cast<std::uint64_t>(secs);
        if (fraction == 0.0) return {whole_secs, 0};
        const double scaled = fraction * 1e9;
        const auto whole = static_cast<std::int64_t>(scaled);
        const double rest = scaled - static_cast<double>(whole);
        constexpr double kMargin = 0x1p-20;
        // Which way it rounds is a coin toss for times on a decimal grid
        // (0.001 s is no double): added as a flag, not taken as a branch.
        // rest - 0.5 is exact wherever it is near the margin (Sterbenz), so
        // the test is that of rest < 0.5 - kMargin || rest > 0.5 + kMargin.
        if (__builtin_fabs(rest - 0.5) > kMargin) {
            const std::int64_t nanos = whole + static_cast<std::int64_t>(rest > 0.5);
            if (nanos < Duration::kNanosPerSecond) return {whole_secs, static_cast<std::uint64_t>(nanos)};
        }
    }
    return seconds_to_duration_exact(seconds);
}
double duration_to_seconds(Duration d);

}  // namespace wexla
