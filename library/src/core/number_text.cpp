/*
 * Formats doubles and Durations as text. shortest_digits turns a finite double's shortest
 * scientific form from std::to_chars into a sign, a bare digit string and a decimal exponent.
 * append_positional and append_debug_double then lay those digits out in positional or exponent
 * form, after append_special has handled NaN and the infinities. Durations become seconds through
 * the same shortest-decimal path, or in debug form an integer plus a trimmed fraction in the
 * largest fitting unit.
 */
#include "core/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace wexla {

namespace {

// Large enough for the positional form of any double (the smallest denormal
// needs 0. plus 323 zeros and its digits).
using NumberBuffer = std::array<char, 400>;

// Writes NaN or a signed infinity and returns true so the caller stops; for finite values it
// returns false and leaves out unchanged.
bool append_special(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// The shortest round-trip digits of a finite value and its decimal exponent:
// value = 0.d1d2d3... * 10^(exponent + 1), with a sign.
struct ShortestDigits {
    bool negative = false;
    std::string_view digits;  // no leading or trailing zeros, except "0" for zero
    int exponent = 0;         // of the first digit
    std::array<char, 32> storage{};
};

ShortestDigits shortest_digits(double value) {
    ShortestDigits d;
    // Scientific form without a precision gives the shortest round-trip digits, for example
    // 1.25e+02 for 125.
    auto result =
        std::to_chars(d.storage.data(), d.storage.data() + d.storage.size(), value, std::chars_format::scientific);
    std::string_view text(d.storage.data(), static_cast<std::size_t>(result.ptr - d.storage.data()));
    if (text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    // Skips a '+' before the exponent digits, because from_chars does not accept one; a '-' is
    // parsed as the exponent's sign.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), d.exponent);
    // Squeeze out the point: "1.25" -> "125", in place.
    char* first = const_cast<char*>(text.data());
    std::size_t length = 1;
    // Keeps the first digit and copies the digits after the point, starting at index 2 past "d.";
    // a one-digit form such as "5e+00" yields just "5".
    for (std::size_t i = 2; i < e; ++i) first[length++] = text[i];
    d.digits = std::string_view(first, length);
    return d;
}

// Positional notation from the shortest digits, padded with zeros: the
// digits are exact, the zeros are what the shortest form leaves unsaid.
void append_positional(std::string& out, const ShortestDigits& d) {
    if (d.negative) out += '-';
    const int count = static_cast<int>(d.digits.size());
    // Three layouts, traced for digits "125": exponent -2 gives 0.0125, exponent 3 gives 1250, and
    // exponent 1 gives 12.5.
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    } else if (d.exponent + 1 >= count) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.exponent + 1 - count), '0');
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1));
        out += '.';
        out += d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
    }
}

}  // namespace

void append_shortest_decimal(std::string& out, double value) {
    if (append_special(out, value)) return;
    append_positional(out, shortest_digits(value));
}

std::string shortest_decimal(double value) {
    std::string out;
    append_shortest_decimal(out, value);
    return out;
}

void append_duration_seconds(std::string& out, Duration d) { append_shortest_decimal(out, duration_to_seconds(d)); }

void append_debug_double(std::string& out, double value) {
    if (append_special(out, value)) return;
    ShortestDigits d = shortest_digits(value);
    double magnitude = std::fabs(value);
    // Zero stays positional although it is below 1e-4; for example, 1.5e-5 has digits "15" and
    // exponent -5 and is written 1.5e-5.
    if (magnitude != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
        if (d.negative) out += '-';
        out += d.digits.front();
        if (d.digits.size() > 1) {
            out += '.';
            out += d.digits.substr(1);
        }
        out += 'e';
        NumberBuffer buffer;
        auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d.exponent);
        out.append(buffer.data(), result.ptr);
        return;
    }
    std::size_t before = out.size();
    append_positional(out, d);
    // Positional output without a point gains ".0", so 250 becomes 250.0; the search starts at
    // before so that a point already in out is not counted.
    if (out.find('.', before) == std::string::npos) out += ".0";
}

std::string debug_double(double value) {
    std::string out;
    append_debug_double(out, value);
    return out;
}

void append_debug_duration(std::string& out, Duration d) {
    // integer part, fraction in nanoseconds below `unit`, digits of the fraction
    auto write = [&out](std::uint64_t integer, std::uint32_t fraction, int fraction_digits, const char* suffix) {
        NumberBuffer buffer;
        auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), integer);
        out.append(buffer.data(), result.ptr);
        if (fraction != 0) {
            std::array<char, 9> digits{};
            // Writes the fraction right-aligned into fraction_digits places, keeping its leading
            // zeros: 5000 in 6 places becomes 005000.
            for (int i = fraction_digits - 1; i >= 0; --i) {
                digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            // Trailing zeros are dropped, so 005000 becomes 005 and 1'005'000 ns reads 1.005ms.
            int length = fraction_digits;
            while (length > 0 && digits[static_cast<std::size_t>(length - 1)] == '0') --length;
            out += '.';
            out.append(digits.data(), static_cast<std::size_t>(length));
        }
        out += suffix;
    };
    // Any whole second picks s, with all nine nanosecond digits as the fraction; otherwise the
    // unit is the largest one that is at least 1, so 1'500 ns is written as 1.5µs.
    if (d.secs > 0) {
        write(d.secs, d.nanos, 9, "s");
    } else if (d.nanos >= 1'000'000) {
        write(d.nanos / 1'000'000, d.nanos % 1'000'000, 6, "ms");
    } else if (d.nanos >= 1'000) {
        write(d.nanos / 1'000, d.nanos % 1'000, 3, "\u00b5s");
    } else {
        // Nanoseconds have no fraction, so zero prints as 0ns.
        write(d.nanos, 0, 0, "ns");
    }
}

std::string debug_duration(Duration d) {
    std::string out;
    append_debug_duration(out, d);
    return out;
}

}  // namespace wexla
