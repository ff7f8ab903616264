#include "core/text_escape.hpp"

#include <charconv>
#include <cstdint>

#include "core/unicode_properties.hpp"
#include "core/utf8_decoder.hpp"

namespace wexla {

void append_quoted(std::string& out, std::string_view text, char quote) {
    out += quote;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_utf8(text, pos);
        // This is taken before pos moves on, so it holds the character's original bytes, which the
        // last branch copies unchanged.
        const std::string_view bytes = text.substr(pos, c.length);
        pos += c.length;
        if (!c.valid) {
            out += "\uFFFD";
            continue;
        }
        switch (c.code_point) {
            case U'\0': out += "\\0"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\\': out += "\\\\"; continue;
            default: break;
        }
        if (c.code_point == static_cast<unsigned char>(quote)) {
            out += '\\';
            out += quote;
        } else if (needs_code_point_escape(c.code_point)) {
            char hex[8];
            auto end = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c.code_point), 16).ptr;
            out += "\\u{";
            out.append(hex, end);
            out += '}';
        } else {
            out += bytes;
        }
    }
    out += quote;
}

}  // namespace wexla
