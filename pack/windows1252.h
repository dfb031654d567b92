#pragma once

#include <string>
#include <string_view>

// Decodes single-byte text of the Windows-1252 code page into UTF-8. Every byte has a character:
// the five bytes the code page leaves unassigned decode to the C1 control of the same value, as
// Windows itself converts them.
std::string decodeWindows1252(std::string_view bytes);
void appendWindows1252(std::string& out, std::string_view bytes);
