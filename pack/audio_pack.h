#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checked_file.h"
#include "pack_format.h"
#include "pack_names.h"

// The length and offset of one entry as its directory record holds them.
struct DirectoryRecord {
    std::uint32_t length;  // 0: the record has no data
    std::int32_t offset;   // from the start of the file; negative offsets cannot be reached
};

// An open audio pack: the in-memory copy of its directory, exactly as the file holds it, and the
// binding to the pack file that entries are read through. Until a pack is opened the directory is
// all zeros, so every record has an empty name and no data.
class AudioPack {
public:
    // Opens the pack at `path` and returns the names of its 123 records in directory order. An
    // open that fails throws and changes nothing: the previous pack stays open and in use.
    PackNames open(const std::string& path);

    // `index` is 0 to 122.
    DirectoryRecord record(int index) const;
    std::string name(int index) const;

    // The directory exactly as the file holds it, 123 records of 268 bytes.
    const std::array<std::byte, pack_format::kDirectorySize>& directory() const noexcept {
        return blocks_[current_];
    }

    // The open pack file, positioned freely by whoever reads an entry.
    CheckedFile& slot() noexcept { return slot_; }

private:
    using DirectoryBlock = std::array<std::byte, pack_format::kDirectorySize>;

    const std::byte* recordAt(int index) const;
    std::string_view nameBytes(int index) const;

    // Two fixed blocks: a new directory is read into the one not in use and takes over only
    // once the whole read has succeeded, without a copy.
    std::array<DirectoryBlock, 2> blocks_{};
    std::size_t current_ = 0;
    CheckedFile slot_;
};
