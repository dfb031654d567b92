#include "directory_fields.h"

#include <algorithm>
#include <cassert>

namespace {

std::byte* recordAt(DirectoryBytes& directory, int index) {
    assert(index >= 0 && index < pack_format::kRecordCount);
    return directory.data() + static_cast<std::size_t>(index) * pack_format::kRecordSize;
}

void putLittleEndian32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>(value >> (8 * i) & 0xFF);
}

}  // namespace

void setRecordName(DirectoryBytes& directory, int index, std::string_view nameBytes) {
    assert(nameBytes.size() <= pack_format::kNameSize);
    std::byte* field = recordAt(directory, index);
    std::fill(field, field + pack_format::kNameSize, std::byte{0});
    std::transform(nameBytes.begin(), nameBytes.end(), field,
                   [](char c) { return static_cast<std::byte>(c); });
}

void setRecordData(DirectoryBytes& directory, int index, std::uint32_t length,
                   std::uint32_t offset) {
    std::byte* record = recordAt(directory, index);
    putLittleEndian32(record + pack_format::kLengthField, length);
    putLittleEndian32(record + pack_format::kOffsetField, offset);
}
