#include "windows1252.h"

#include <array>
#include <cstdint>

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
