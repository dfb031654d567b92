#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pack/entry_extent.h"
#include "platform/files/replacing_file.h"

namespace kesh {

class AudioPack;

// One entry's bytes, in a block sized exactly to the entry.
class EntryBuffer {
public:
    explicit EntryBuffer(std::size_t size);

    std::byte* data() noexcept { return data_.get(); }
    const std::byte* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }

private:
    std::unique_ptr<std::byte[]> data_;
    std::size_t size_;
};

// Entry `index` (0 to 122, its length not 0) checked by checkExtent before any of it is read or
// copied; a fault is thrown as throwExtentFault raises it.
EntryExtent checkedEntryExtent(AudioPack& pack, int index);

// Reads entry `index` (0 to 122, its length not 0) from the open pack into memory, with one
// read. Throws EInOutError or EOutOfMemory.
EntryBuffer readEntry(AudioPack& pack, int index);

// A copy of entry `index` (0 to 122, its length not 0) into a new version of the file at
// `path`, in two steps so that a command can do a step of its own between them: the constructor
// checks the entry as checkedEntryExtent does, then the target, and copies the entry's bytes
// into the new file, in constant memory; commit() puts the complete file in the target's place
// (ReplacingFile). Until then, and whenever a step fails, the file at `path` is as it was; the
// pack itself is never replaced. Throws EInOutError or EOutOfMemory.
class StagedEntryCopy {
public:
    StagedEntryCopy(AudioPack& pack, int index, const std::string& path,
                    ReplacingFile::Options options);

    void commit() { target_.commit(); }

private:
    EntryExtent extent_;
    ReplacingFile target_;
};

// Both steps of StagedEntryCopy at once.
void copyEntry(AudioPack& pack, int index, const std::string& path);
void copyEntry(AudioPack& pack, int index, const std::string& path, ReplacingFile::Options options);

}  // namespace kesh
