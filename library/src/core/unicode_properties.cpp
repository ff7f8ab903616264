#include "core/unicode_properties.hpp"

#include <algorithm>
#include <span>

#include "core/unicode_tables.hpp"

namespace wexla {

namespace {

bool in_ranges(std::span<const CodePointRange> table, char32_t c) {
    // The first range that does not end before c is the only one that can hold it.
    auto it = std::lower_bound(table.begin(), table.end(), c,
                               [](const CodePointRange& r, char32_t value) { return r.last < value; });
    return it != table.end() && it->first <= c;
}

}  // namespace

// ASCII is answered without the tables: formula texts are mostly ASCII.

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return in_ranges(white_space_ranges(), c);
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return in_ranges(alphabetic_ranges(), c);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return in_ranges(numeric_ranges(), c);
}

bool is_grapheme_extend(char32_t c) {
    if (c < 0x80) return false;
    return in_ranges(grapheme_extend_ranges(), c);
}

bool needs_code_point_escape(char32_t c) {
    if (c < 0x80) return c < 0x20 || c == 0x7F;  // the ASCII controls (Cc)
    return in_ranges(code_point_escape_ranges(), c);
}

}  // namespace wexla
