/*
 * Checks decode_utf8, which reads one UTF-8 sequence at an offset of a view and reports validity,
 * code point and byte length, and is_valid_utf8, which judges a whole string. A local encoder
 * produces every scalar value's bytes for a round trip. A table of malformed starts pins the
 * one-byte replacement rule, and a view cut inside a sequence shows that decoding never reads past
 * the view's end.
 */
#include "core/utf8_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace wexla {
namespace {

// Plain UTF-8 encoder used as the reference. For example, U+00E9 takes the two-byte branch, giving
// 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(Utf8Decoder, DecodesEveryScalarValue) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no UTF-8 form, so they are skipped here and covered as malformed input
        // below.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string bytes = encode(c);
        const DecodedChar d = decode_utf8(bytes, 0);
        // ASSERT stops at the first failing value and prints it in hex, rather than flooding a
        // loop of over a million code points with failures.
        ASSERT_TRUE(d.valid && d.code_point == c && d.length == bytes.size()) << std::hex << unsigned(c);
    }
}

struct MalformedCase {
    const char* name;
    std::string bytes;
};

// Each decodes as one invalid byte, so a cursor always moves on.
TEST(Utf8Decoder, TakesAMalformedStartAloneAsReplacement) {
    const MalformedCase cases[] = {
        {"stray continuation", "\x80"},
        {"impossible byte", "\xFF"},
        {"lead beyond U+10FFFF", "\xF5\x80\x80\x80"},
        {"overlong two bytes", "\xC0\x80"},
        {"overlong three bytes", "\xE0\x80\x80"},
        {"overlong four bytes", "\xF0\x80\x80\x80"},
        {"surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"continuation missing", "\xC3" "a"},
        {"cut short at the end", "\xE2\x82"},
    };
    for (const MalformedCase& c : cases) {
        const DecodedChar d = decode_utf8(c.bytes, 0);
        EXPECT_FALSE(d.valid) << c.name;
        EXPECT_EQ(d.code_point, 0xFFFDu) << c.name;
        EXPECT_EQ(d.length, 1u) << c.name;
        EXPECT_FALSE(is_valid_utf8(c.bytes)) << c.name;
    }
}

TEST(Utf8Decoder, StopsAtTheEndOfTheView) {
    const std::string euro = "\xE2\x82\xAC";
    EXPECT_TRUE(decode_utf8(euro, 0).valid);
    EXPECT_FALSE(decode_utf8(std::string_view(euro).substr(0, 2), 0).valid);  // the third byte lies beyond the view
    EXPECT_TRUE(is_valid_utf8("x \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"));
    EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
}  // namespace wexla
