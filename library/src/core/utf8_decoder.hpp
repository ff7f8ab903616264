#pragma once

#include <cstddef>
#include <string_view>

namespace wexla {

// One character of a UTF-8 text.
struct DecodedChar {
    char32_t code_point;
    std::size_t length;  // bytes taken, 1 to 4
    bool valid;          // false: the byte at the start is no well-formed UTF-8 sequence
};

// Decodes the character that starts at byte `pos` of `text` (pos < text.size()).
// Texts from Python and from the tests are valid UTF-8; anything else still
// decodes without reading past the end: a byte that does not start a
// well-formed sequence (stray continuation, overlong form, surrogate, beyond
// U+10FFFF, cut short) is taken alone as U+FFFD with `valid` false, so a
// cursor that moves by `length` always makes progress.
constexpr DecodedChar decode_utf8(std::string_view text, std::size_t pos) {
    constexpr DecodedChar kInvalid{0xFFFD, 1, false};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length = 0;
    char32_t code_point = 0;
    // Bounds of the second byte; they exclude overlong forms, surrogates and
    // code points beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kInvalid;
    }
    if (text.size() - pos < length) return kInvalid;
    if (byte(1) < low || byte(1) > high) return kInvalid;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(i);
        if ((b & 0xC0) != 0x80) return kInvalid;
        code_point = (code_point << 6) | (b & 0x3F);
    }
    return {code_point, length, true};
}

// Whether the whole text is well-formed UTF-8.
constexpr bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_utf8(text, pos);
        if (!c.valid) return false;
        pos += c.length;
    }
    return true;
}

}  // namespace wexla
