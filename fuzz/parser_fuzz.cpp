// Feeds arbitrary bytes to the formula parser. A parse must end in a tree or
// a positioned error, never in a crash, a sanitizer report or an exception
// other than the one abort the parser is allowed: a time bound of 2^64
// seconds or more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/fatal_error.hpp"
#include "core/formula_definition.hpp"
#include "core/utf8_decoder.hpp"
#include "parser/formula_parser.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void exercise(std::string_view text) {
    auto result = wexla::parse_formula_text(text);
    if (!result) {
        const wexla::ParseError& error = result.error();
        check(error.position <= text.size());
        check(!error.message.empty());
        // From valid text come valid messages, and errors stand at the start
        // of a character.
        if (wexla::is_valid_utf8(text)) {
            check(wexla::is_valid_utf8(error.message));
            check(error.position == text.size() || (static_cast<unsigned char>(text[error.position]) & 0xC0) != 0x80);
        }
        const std::string shown = wexla::parse_error_text(error);
        check(shown.starts_with("Parse error at position "));
        return;
    }
    // A tree prints, copies to the same text, and names its signals.
    const std::string printed = wexla::formula_text(*result);
    const wexla::FormulaDefinition copy = wexla::clone_formula(*result);
    check(wexla::formula_text(copy) == printed);
    wexla::NameSet signals;
    wexla::formula_signal_identifiers(*result, signals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        exercise(text);
    } catch (const wexla::FatalError& e) {
        check(e.message() == "cannot convert float seconds to Duration: value is either too big or NaN");
    }
    return 0;
}
