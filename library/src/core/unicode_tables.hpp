#pragma once

#include <span>

namespace wexla {

// An inclusive range of code points.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Tables generated from the Unicode Character Database into unicode_tables.cpp
// (tools/generate_unicode_tables.py). Each is sorted ascending, and its ranges
// are disjoint and not adjacent, so a binary search answers membership.
const char* unicode_tables_version();
std::span<const CodePointRange> white_space_ranges();       // White_Space
std::span<const CodePointRange> alphabetic_ranges();        // Alphabetic
std::span<const CodePointRange> numeric_ranges();           // general categories Nd, Nl, No
std::span<const CodePointRange> grapheme_extend_ranges();   // Grapheme_Extend
std::span<const CodePointRange> code_point_escape_ranges(); // Grapheme_Extend, Cc, Cf, Co, Cn

}  // namespace wexla
