#include "pack/windows1252.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/files/utf8.h"

namespace kesh {

namespace {

// 0x80 to 0x9F; the rest of the code page is ISO 8859-1, whose bytes equal their code points.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

void appendUtf8(std::string& out, char16_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The next character of `text` from `at`, advancing `at` past it; nothing where no well-formed
// one starts.
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t& at) {
    const std::optional<Utf8Character> character = utf8CharacterAt(text, at);
    if (!character) return std::nullopt;
    at += character->length;
    return character->codePoint;
}

// The byte the code page has for `codePoint`, or nothing; never 0.
std::optional<char> byteFor(char32_t codePoint) {
    if (codePoint == 0) return std::nullopt;
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == codePoint) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

}  // namespace

void appendWindows1252(std::string& out, std::string_view bytes) {
    // Most names are plain ASCII, which is the same in UTF-8: copied as it stands. The test
    // ORs all bytes together, a loop the compiler turns into vector instructions.
    std::uint8_t highBits = 0;
    for (const char c : bytes) highBits |= static_cast<std::uint8_t>(c);
    if ((highBits & 0x80) == 0) {
        out.append(bytes);
        return;
    }
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        const bool inTable = byte >= 0x80 && byte < 0xA0;
        appendUtf8(out, inTable ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte));
    }
}

std::string decodeWindows1252(std::string_view bytes) {
    std::string out;
    appendWindows1252(out, bytes);
    return out;
}

std::optional<std::string> encodeWindows1252(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> codePoint = nextCharacter(text, at);
        const std::optional<char> byte = codePoint ? byteFor(*codePoint) : std::nullopt;
        if (!byte) return std::nullopt;
        bytes += *byte;
    }
    return bytes;
}

std::string firstUnencodableCharacter(std::string_view text) {
    char name[16];
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const std::optional<char32_t> codePoint = nextCharacter(text, at);
        if (!codePoint) {
            std::snprintf(name, sizeof name, "byte 0x%02X", static_cast<std::uint8_t>(text[start]));
            return name;
        }
        if (!byteFor(*codePoint)) {
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*codePoint));
            return name;
        }
    }
    return {};
}

}  // namespace kesh
