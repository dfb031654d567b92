/*
 * Lays out a sound pack in memory so that tests can shape its bytes freely. The constructor makes
 * a zeroed pack of the smallest size, entry() appends data and then calls record() to point a
 * directory record at it, and write() puts the bytes on disk. entryFromWindowCode() goes the other
 * way, through the program's own reading code.
 */
#include "tests/support/pack_builder.h"

#include <algorithm>
#include <stdexcept>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/pack_format.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

void putLittleEndian32(char* at, std::uint32_t value) {
    // Lowest byte first: 0x0102 is stored as 02 01 00 00, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t getLittleEndian32(const char* at) {
    std::uint32_t value = 0;
    // Goes from the highest byte down. The cast to unsigned char keeps a byte such as 0xFF from
    // being sign-extended over the bits already gathered.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
    return value;
}

}  // namespace

PackBuilder::PackBuilder() : bytes_(pack_format::kMinimumPackSize, 0) {}

PackBuilder& PackBuilder::record(int index, const std::string& nameBytes, std::uint32_t length,
                                 std::uint32_t offset) {
    if (nameBytes.size() > pack_format::kNameSize) throw std::invalid_argument("name too long");
    char* at = bytes_.data() + pack_format::kDirectoryOffset +
               static_cast<std::size_t>(index) * pack_format::kRecordSize;
    // Clears the whole record first, so a shorter name leaves nothing of a longer one set before.
    std::fill(at, at + pack_format::kRecordSize, 0);
    std::copy(nameBytes.begin(), nameBytes.end(), at);
    putLittleEndian32(at + pack_format::kLengthField, length);
    putLittleEndian32(at + pack_format::kOffsetField, offset);
    return *this;
}

PackBuilder& PackBuilder::entry(int index, const std::string& nameBytes,
                                const std::vector<char>& data) {
    // Must be taken before the insert: the old end of the pack is where the new data starts.
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return record(index, nameBytes, static_cast<std::uint32_t>(data.size()), offset);
}

std::vector<char> PackBuilder::entryData(int index) const {
    const char* at = bytes_.data() + pack_format::kDirectoryOffset +
                     static_cast<std::size_t>(index) * pack_format::kRecordSize;
    const std::uint32_t length = getLittleEndian32(at + pack_format::kLengthField);
    const std::uint32_t offset = getLittleEndian32(at + pack_format::kOffsetField);
    return {bytes_.begin() + offset, bytes_.begin() + offset + length};
}

PackBuilder& PackBuilder::poke(std::size_t offset, const std::vector<char>& data) {
    if (offset + data.size() > bytes_.size()) bytes_.resize(offset + data.size());
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
}

void PackBuilder::write(const std::string& path) const { writeWholeFile(path, bytes_); }

std::vector<char> entryFromWindowCode(const std::string& packPath, int index) {
    AudioPack pack;
    pack.open(packPath);
    const EntryBuffer buffer = kesh::readEntry(pack, index);
    const auto* at = reinterpret_cast<const char*>(buffer.data());
    return {at, at + buffer.size()};
}

std::vector<char> patternBytes(std::size_t size, int seed) {
    std::vector<char> bytes(size);
    // The i / 251 term keeps the bytes from repeating every 256: with seed 0, byte 0 is 0 and byte
    // 256 is 1, not 0 again.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] =
            static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 17 + i / 251) & 0xFF);
    return bytes;
}
