#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesh {

// Decodes single-byte text of the Windows-1252 code page into UTF-8. Every byte has a character:
// the five bytes the code page leaves unassigned decode to the C1 control of the same value, as
// Windows itself converts them.
std::string decodeWindows1252(std::string_view bytes);
void appendWindows1252(std::string& out, std::string_view bytes);

// The exact inverse for the text a name can hold: UTF-8 text whose every character has a byte
// other than 0 in the code page (a zero byte ends a name). Anything else, malformed UTF-8
// included, gives nothing. For every byte string b without a zero byte,
// encodeWindows1252(decodeWindows1252(b)) is b.
std::optional<std::string> encodeWindows1252(std::string_view text);

// The first character of `text` that encodeWindows1252 cannot write, as "U+2603", or "" when
// there is none; malformed UTF-8 is named by its first byte ("byte 0xFF").
std::string firstUnencodableCharacter(std::string_view text);

}  // namespace kesh
