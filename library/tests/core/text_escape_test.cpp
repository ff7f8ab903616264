#include "core/text_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace wexla {
namespace {

struct QuoteCase {
    std::string text;
    char quote;
    std::string expected;
};

TEST(AppendQuoted, EscapesByTheRules) {
    using namespace std::string_literals;
    const QuoteCase cases[] = {
        {"x", '"', "\"x\""},
        {"", '"', "\"\""},
        {"", '\'', "''"},
        {"end of input", '"', "\"end of input\""},
        // Only the quote in use is escaped, and the backslash always.
        {"a\"b'c", '"', R"("a\"b'c")"},
        {"a\"b'c", '\'', R"('a"b\'c')"},
        {"\\", '"', R"("\\")"},
        {"\\", '\'', R"('\\')"},
        {"\0\t\r\n"s, '"', R"("\0\t\r\n")"},
        // Grapheme extenders and Cc, Cf, Co, Cn as \u{hex}, no leading zeros.
        {"e\u0301", '\'', R"('e\u{301}')"},
        {"\x01", '"', R"("\u{1}")"},
        {"\x7F", '"', R"("\u{7f}")"},
        {"\xC2\x85", '"', R"("\u{85}")"},
        {"\u200B", '"', R"("\u{200b}")"},
        {"\uE000", '"', R"("\u{e000}")"},
        {"\xCD\xB8", '"', R"("\u{378}")"},  // unassigned U+0378
        {"\U0010FFFF", '"', R"("\u{10ffff}")"},
        // Everything else is copied as it is.
        {"\u00e9\u4e2d\U0001F600 \u00a0\u3000", '"', "\"\u00e9\u4e2d\U0001F600 \u00a0\u3000\""},
        {"sig nal$1", '"', "\"sig nal$1\""},
        // Not valid UTF-8: written as U+FFFD, one per byte taken alone.
        {"a\xFF\xC3", '"', "\"a\uFFFD\uFFFD\""},
    };
    for (const QuoteCase& c : cases) {
        std::string out = "prefix:";
        append_quoted(out, c.text, c.quote);
        EXPECT_EQ(out, "prefix:" + c.expected) << c.expected;
    }
}

}  // namespace
}  // namespace wexla
