#include "audio_pack.h"

#include <cassert>
#include <cstring>
#include <memory>

#include "windows1252.h"

namespace {

std::uint32_t littleEndian32(const std::byte* at) {
    return std::to_integer<std::uint32_t>(at[0]) | std::to_integer<std::uint32_t>(at[1]) << 8 |
           std::to_integer<std::uint32_t>(at[2]) << 16 |
           std::to_integer<std::uint32_t>(at[3]) << 24;
}

}  // namespace

std::vector<std::string> AudioPack::open(const std::string& path) {
    // The new file and its directory are staged apart, so that a failure leaves the list, the
    // binding and the directory of the previous pack in agreement.
    CheckedFile file;
    file.assign(path);
    file.openForReading();
    file.seek(pack_format::kDirectoryOffset);
    auto staged = std::make_unique<DirectoryBlock>();
    file.readExact(staged->data(), staged->size());

    directory_ = *staged;
    slot_ = std::move(file);

    std::vector<std::string> names;
    names.reserve(pack_format::kRecordCount);
    for (int i = 0; i < pack_format::kRecordCount; ++i) names.push_back(name(i));
    return names;
}

const std::byte* AudioPack::recordAt(int index) const {
    assert(index >= 0 && index < pack_format::kRecordCount);
    return directory_.data() + static_cast<std::size_t>(index) * pack_format::kRecordSize;
}

DirectoryRecord AudioPack::record(int index) const {
    const std::byte* at = recordAt(index);
    return {littleEndian32(at + pack_format::kLengthField),
            static_cast<std::int32_t>(littleEndian32(at + pack_format::kOffsetField))};
}

std::string AudioPack::name(int index) const {
    const char* at = reinterpret_cast<const char*>(recordAt(index));
    const auto* end = static_cast<const char*>(std::memchr(at, 0, pack_format::kNameSize));
    const std::size_t size = end ? static_cast<std::size_t>(end - at) : pack_format::kNameSize;
    return decodeWindows1252({at, size});
}
