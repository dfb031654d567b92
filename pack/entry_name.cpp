/*
 * Encodes a UTF-8 name for a record and refuses one that does not fit, so callers get either the
 * bytes or a reason.
 */
#include "pack/entry_name.h"

#include <optional>
#include <stdexcept>

#include "pack/pack_format.h"
#include "pack/windows1252.h"

namespace kesh {

std::string encodeEntryName(std::string_view name) {
    const std::optional<std::string> bytes = encodeWindows1252(name);
    if (!bytes)
        throw std::runtime_error("the name cannot be written in Windows-1252 (" +
                                 firstUnencodableCharacter(name) + ")");
    // The limit counts encoded bytes: "é" takes two in UTF-8 but one here.
    if (bytes->size() > pack_format::kLongestWrittenName)
        throw std::runtime_error("the name is " + std::to_string(bytes->size()) +
                                 " bytes; a record holds at most " +
                                 std::to_string(pack_format::kLongestWrittenName));
    return *bytes;
}

}  // namespace kesh
