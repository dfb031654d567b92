/*
 * Decodes one UTF-8 sequence: the lead byte gives the length, each continuation byte adds six
 * bits, and the finished code point is then checked for range.
 */
#include "platform/files/utf8.h"

#include <array>
#include <cstdint>

namespace kesh {

// `at` must be below text.size(): the lead byte is read before any check.
std::optional<Utf8Character> utf8CharacterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // The lead byte keeps 7 - length bits of the character in a sequence of two or more.
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto continuation = static_cast<std::uint8_t>(text[at + i]);
        if ((continuation & 0xC0) != 0x80) return std::nullopt;
        codePoint = codePoint << 6 | (continuation & 0x3F);
    }
    // Indexed by length: a code point below its entry has a shorter form. E0 80 80 decodes to 0,
    // below 0x800, and is refused.
    constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint < 0xE000))
        return std::nullopt;
    return Utf8Character{codePoint, length};
}

}  // namespace kesh
