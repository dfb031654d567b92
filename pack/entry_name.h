#pragma once

#include <string>
#include <string_view>

namespace kesh {

// The bytes a record's name field is given for `name` (UTF-8, as the window lists names): its
// Windows-1252 bytes, at most 259 of them so that the field keeps a terminating zero. A name
// that cannot be written so throws std::runtime_error saying why.
std::string encodeEntryName(std::string_view name);

}  // namespace kesh
