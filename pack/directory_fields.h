#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pack/pack_format.h"

namespace kesh {

// A pack's directory as the file holds it, edited field by field for a pack to be written.
using DirectoryBytes = std::array<std::byte, pack_format::kDirectorySize>;

// Puts `nameBytes` (at most 260, already in the code page) into record `index`'s name field and
// zeros the rest of the field.
void setRecordName(DirectoryBytes& directory, int index, std::string_view nameBytes);

// Sets record `index`'s little-endian length and offset.
void setRecordData(DirectoryBytes& directory, int index, std::uint32_t length,
                   std::uint32_t offset);

}  // namespace kesh
