#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kesh {

// One character of UTF-8 text.
struct Utf8Character {
    char32_t codePoint;
    std::size_t length;  // its bytes, 1 to 4
};

// The character that starts at byte `at` of `text`, or nothing where no well-formed one does:
// a byte that leads no sequence or one cut short, an overlong form ("E0 80 80"), a surrogate
// ("ED A0 80") or a code point past U+10FFFF ("F4 90 80 80"). The one rule by which the
// programs read UTF-8, whether to encode a name or to show text on a terminal.
std::optional<Utf8Character> utf8CharacterAt(std::string_view text, std::size_t at);

}  // namespace kesh
