#include "pack/audio_pack.h"

#include <cassert>
#include <cstring>

#include "pack/entry_index.h"
#include "pack/little_endian.h"
#include "pack/windows1252.h"
#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

PackNames AudioPack::open(const std::string& path) {
    // The new file and its directory are staged apart, so that a failure leaves the list, the
    // binding and the directory of the previous pack in agreement.
    CheckedFile file;
    file.assign(path);
    file.openForReading();
    // Before the read: a write that comes during it changes what is looked at later.
    const FileStatus opened = file.status();
    file.seek(pack_format::kDirectoryOffset);
    DirectoryBlock& staged = blocks_[1 - current_];
    file.readExact(staged.data(), staged.size());

    current_ = 1 - current_;
    file_ = std::move(file);
    opened_ = opened;

    PackNames names;
    names.text_.reserve(pack_format::kRecordCount * 32);
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        names.starts_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(names.text_.size());
        kesh::appendWindows1252(names.text_, nameBytes(i));
    }
    names.starts_.back() = static_cast<std::uint32_t>(names.text_.size());
    return names;
}

const std::byte* AudioPack::recordAt(int index) const {
    assert(kesh::isEntryIndex(index));
    return blocks_[current_].data() + static_cast<std::size_t>(index) * pack_format::kRecordSize;
}

DirectoryRecord AudioPack::record(int index) const {
    const std::byte* at = recordAt(index);
    return {kesh::loadLittleEndian32(at + pack_format::kLengthField),
            static_cast<std::int32_t>(kesh::loadLittleEndian32(at + pack_format::kOffsetField))};
}

// A name that fills its field has no zero byte and takes the whole field. The view points into the
// directory block, so it must not be kept across a later open().
std::string_view AudioPack::nameBytes(int index) const {
    const char* at = reinterpret_cast<const char*>(recordAt(index));
    const auto* end = static_cast<const char*>(std::memchr(at, 0, pack_format::kNameSize));
    return {at, end ? static_cast<std::size_t>(end - at) : pack_format::kNameSize};
}

std::string AudioPack::name(int index) const { return kesh::decodeWindows1252(nameBytes(index)); }

void AudioPack::readExactAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (file_.readAt(offset, buffer, count) != count)
        throw EInOutError(file_error::kReadBeyondEndOfFile);
}

SoundBytesReader AudioPack::bytesOf(const EntryExtent& extent) const {
    // Offsets count from the entry's start: with a start of 1000, offset 44 reads at 1044. The
    // reader holds a pointer to this pack, which must outlive it and not be moved.
    return [this, start = extent.offset](std::uint64_t offset, void* to, std::size_t count) {
        return file_.readAt(start + offset, to, count);
    };
}

void AudioPack::copyTo(const EntryExtent& extent, ReplacingFile& target) const {
    target.copyFrom(file_, extent.offset, extent.length);
}

}  // namespace kesh
