#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/formula_definition.hpp"
#include "core/nesting_limit.hpp"

namespace wexla {

// The first error of a formula text: what went wrong and the byte offset into
// the UTF-8 text at which it was found.
struct ParseError {
    std::string message;
    std::size_t position = 0;

    friend bool operator==(const ParseError&, const ParseError&) = default;
};

// "Parse error at position {position}: {message}".
void parse_error_display(const ParseError& error, std::string& out);
std::string parse_error_text(const ParseError& error);

// Primaries ("!", "not", F, G, parentheses and comparisons) may nest
// kMaxNestingDepth deep; one more level is refused with a ParseError, so deeply
// nested text cannot exhaust the stack. Left-associative chains and
// implication chains are read by loops and have no limit.

// Parses a whole formula text. Names are interned as they are read, so they
// stay interned after a failed parse. Aborts (FatalError, from
// seconds_to_duration) for an interval bound of 2^64 seconds or more.
std::expected<FormulaDefinition, ParseError> parse_formula_text(std::string_view text);

}  // namespace wexla
