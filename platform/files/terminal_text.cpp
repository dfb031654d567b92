#include "platform/files/terminal_text.h"

#include <cstdio>
#include <optional>

#include "platform/files/utf8.h"

namespace kesh {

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
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Utf8Character> character = utf8CharacterAt(text, at);
        if (!character) {
            // A byte alone in 0x80 to 0x9F is a C1 control to a terminal of eight-bit controls.
            appendEscaped(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        const char32_t code = character->codePoint;
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            appendEscaped(out, static_cast<unsigned>(code));
        else
            out += text.substr(at, character->length);
        at += character->length;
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
