#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/entry_extent.h"
#include "pack/pack_format.h"
#include "pack/pack_names.h"
#include "platform/files/checked_file.h"
#include "platform/files/file_status.h"
#include "platform/sound/sound_probe.h"

namespace kesh {

class ReplacingFile;

// An open audio pack: the in-memory copy of its directory, exactly as the file holds it, and the
// binding to the pack file that entries are read through. Until a pack is opened the directory is
// all zeros, so every record has an empty name and no data.
//
// Every read says where it reads (pread): the pack file has no position that one reader (a
// tooltip, say) could move under another.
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

    bool isOpen() const noexcept { return file_.isOpen(); }
    const std::string& path() const noexcept { return file_.path(); }
    // Which file is open, whatever has happened to its name since.
    FileIdentity identity() const { return file_.identity(); }
    // The pack file's size now, which may differ from when it was opened.
    std::uint64_t size() const { return file_.size(); }
    // The pack file as it was opened, just before its directory was read: its size and time of
    // last write then tell whether another program has written to it since.
    const FileStatus& statusWhenOpened() const noexcept { return opened_; }

    // Reads up to `count` bytes from `offset`, fewer only at the end of the file; returns how
    // many it read.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const {
        return file_.readAt(offset, buffer, count);
    }
    // Reads exactly `count` bytes from `offset`; fewer is "Read beyond end of file".
    void readExactAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    // The bytes of `extent`, read from its start, for the sound library to probe or decode.
    SoundBytesReader bytesOf(const EntryExtent& extent) const;
    // Appends the bytes of `extent` to `target`, in constant memory.
    void copyTo(const EntryExtent& extent, ReplacingFile& target) const;

    // The pack file for the writers and the comparison, which read ranges of packs and of
    // input files alike; being const, it reads only at the offsets it is given.
    const CheckedFile& contents() const noexcept { return file_; }

private:
    using DirectoryBlock = std::array<std::byte, pack_format::kDirectorySize>;

    const std::byte* recordAt(int index) const;
    std::string_view nameBytes(int index) const;

    // Two fixed blocks: a new directory is read into the one not in use and takes over only
    // once the whole read has succeeded, without a copy.
    std::array<DirectoryBlock, 2> blocks_{};
    std::size_t current_ = 0;
    CheckedFile file_;
    FileStatus opened_{};
};

}  // namespace kesh
