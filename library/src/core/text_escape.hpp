#pragma once

#include <string>
#include <string_view>

namespace wexla {

// Writes `text` between two `quote` characters, escaped so that the quoted
// text reads unambiguously in a message or debug text:
//   - the quote character in use and the backslash get a backslash before them
//     (the other quote character stays as it is);
//   - NUL, tab, carriage return and line feed become \0, \t, \r and \n;
//   - grapheme extenders and control, format, private-use and unassigned code
//     points become \u{hex}, lower-case hex without leading zeros (\u{301});
//   - every other character is copied unchanged.
// Quoting a single character is quoting the text of that one character.
// A byte that is no valid UTF-8 (the parser's callers never pass one) is
// written as U+FFFD, so the result is always valid UTF-8.
void append_quoted(std::string& out, std::string_view text, char quote);

}  // namespace wexla
