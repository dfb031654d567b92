#include "pack/entry_copy.h"

#include <cstdint>
#include <new>
#include <utility>

#include "pack/audio_pack.h"
#include "platform/files/checked_file.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

EntryBuffer::EntryBuffer(std::size_t size) : size_(size) {
    // A block with the top bit set is more than the format's own reader could ever address,
    // and is refused before anything is asked of the system.
    if (size > pack_format::kLargestEntry) throw EOutOfMemory();
    try {
        data_ = std::make_unique_for_overwrite<std::byte[]>(size);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

EntryExtent checkedEntryExtent(AudioPack& pack, int index) {
    // An entry that runs past the end of the pack cannot be read whole; it fails here rather
    // than after reserving a block of up to 2 GiB that a hostile record asks for.
    const ExtentCheck check = checkExtent(pack.record(index), pack.size());
    if (!check.readable()) throwExtentFault(check.fault);
    return check.extent;
}

EntryBuffer readEntry(AudioPack& pack, int index) {
    const EntryExtent extent = checkedEntryExtent(pack, index);
    EntryBuffer buffer(extent.length);
    pack.readExactAt(extent.offset, buffer.data(), buffer.size());
    return buffer;
}

namespace {

ReplacingFile::Options protectingThePack(ReplacingFile::Options options, AudioPack& pack) {
    if (!options.protectedFile) options.protectedFile = pack.identity();
    return options;
}

}  // namespace

StagedEntryCopy::StagedEntryCopy(AudioPack& pack, int index, const std::string& path,
                                 ReplacingFile::Options options)
    : extent_(kesh::checkedEntryExtent(pack, index)),
      target_(path, protectingThePack(options, pack)) {
    pack.copyTo(extent_, target_);
}

void copyEntry(AudioPack& pack, int index, const std::string& path) {
    copyEntry(pack, index, path, ReplacingFile::Options{});
}

void copyEntry(AudioPack& pack, int index, const std::string& path,
               ReplacingFile::Options options) {
    StagedEntryCopy(pack, index, path, options).commit();
}

}  // namespace kesh
