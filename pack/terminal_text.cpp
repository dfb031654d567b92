#include "pack/terminal_text.h"

#include <cstdio>

namespace kesh {

namespace {

void appendEscaped(std::string& out, unsigned code) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
    out += escaped;
}

// The length of the UTF-8 sequence at the start of `text`, or 0 where there is none.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = sequenceLength(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
            // A byte alone in 0x80 to 0x9F is a C1 control to a terminal of eight-bit controls.
            appendEscaped(out, lead);
            text.remove_prefix(1);
            continue;
        }
        const auto second = static_cast<unsigned char>(length > 1 ? text[1] : 0);
        if (lead == 0xC2 && second <= 0x9F)
            appendEscaped(out, second);  // U+0080 to U+009F are 0xC2 followed by the code itself
        else
            out += text.substr(0, length);
        text.remove_prefix(length);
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

}  // namespace kesh
