#pragma once

namespace wexla {

// Character classes of the formula syntax and of quoted texts, from the
// Unicode tables the library carries (see unicode_tables.hpp).
bool is_white_space(char32_t c);      // Unicode White_Space
bool is_alphabetic(char32_t c);       // Unicode Alphabetic (covers the ASCII letters)
bool is_numeric(char32_t c);          // general categories Nd, Nl, No (covers the ASCII digits)
bool is_grapheme_extend(char32_t c);  // Unicode Grapheme_Extend (combining marks and the like)

// Whether quoting writes the character as \u{hex}: a grapheme extender, or a
// control, format, private-use or unassigned code point (Cc, Cf, Co, Cn).
bool needs_code_point_escape(char32_t c);

}  // namespace wexla
