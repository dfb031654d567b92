#include "terminal_text.h"

#include <cstdio>

namespace kesh_pack {
namespace {

void appendEscaped(std::string& out, unsigned code) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
    out += escaped;
}

}  // namespace

std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F are 0xC2 followed by the code itself.
            appendEscaped(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string paddedToWidth(std::string text, std::size_t width) {
    std::size_t characters = 0;
    // Every byte that does not continue a UTF-8 sequence starts a character.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters < width) text.append(width - characters, ' ');
    return text;
}

}  // namespace kesh_pack
