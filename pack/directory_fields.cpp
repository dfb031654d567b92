/*
 * Edits a pack's directory in memory: each setter finds its record by index times record size,
 * then overwrites just its own fields, so names and positions can be set in either order.
 */
#include "pack/directory_fields.h"

#include <algorithm>
#include <cassert>

#include "pack/entry_index.h"
#include "pack/little_endian.h"

namespace kesh {

namespace {

std::byte* recordAt(DirectoryBytes& directory, int index) {
    // This is only a debug check: the caller must pass 0 to 122.
    assert(kesh::isEntryIndex(index));
    return directory.data() + static_cast<std::size_t>(index) * pack_format::kRecordSize;
}

}  // namespace

void setRecordName(DirectoryBytes& directory, int index, std::string_view nameBytes) {
    assert(nameBytes.size() <= pack_format::kNameSize);
    std::byte* field = recordAt(directory, index);
    // Zeroing first keeps the tail of a longer earlier name from surviving a shorter one.
    std::fill(field, field + pack_format::kNameSize, std::byte{0});
    std::transform(nameBytes.begin(), nameBytes.end(), field,
                   [](char c) { return static_cast<std::byte>(c); });
}

void setRecordData(DirectoryBytes& directory, int index, std::uint32_t length,
                   std::uint32_t offset) {
    std::byte* record = recordAt(directory, index);
    storeLittleEndian32(record + pack_format::kLengthField, length);
    storeLittleEndian32(record + pack_format::kOffsetField, offset);
}

}  // namespace kesh
