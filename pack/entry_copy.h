#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "file_identity.h"
#include "replacing_file.h"

class AudioPack;

// One entry's bytes, in a block sized exactly to the entry, alive for one copy.
class EntryBuffer {
public:
    explicit EntryBuffer(std::size_t size, std::optional<FileIdentity> source = std::nullopt);

    std::byte* data() noexcept { return data_.get(); }
    const std::byte* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    // The pack file the bytes were read from, which writing them must never replace.
    const std::optional<FileIdentity>& source() const noexcept { return source_; }

private:
    std::unique_ptr<std::byte[]> data_;
    std::size_t size_;
    std::optional<FileIdentity> source_;
};

// Where an entry's bytes lie in the pack file.
struct EntryExtent {
    std::uint64_t offset;
    std::uint32_t length;
};

// Entry `index` (0 to 122, its length not 0) checked as readEntry checks it before reading
// anything: a length with the top bit set is "Out of memory", an offset with the top bit set
// "I/O error 131", an entry that runs past the end of the pack "Read beyond end of file".
EntryExtent checkedEntryExtent(AudioPack& pack, int index);

// The two halves of copying an entry out of the pack: the commands do a step of their own between
// them. Both throw EInOutError or EOutOfMemory.

// Reads entry `index` (0 to 122, its length not 0) from the open pack with one read.
EntryBuffer readEntry(AudioPack& pack, int index);

// Creates or replaces the file at `path`, writes the whole buffer with one write, closes the file
// and releases the buffer. The bytes go into a new file that takes the old one's place only
// once it is complete (ReplacingFile), so a failure at any step leaves the file at `path` as it
// was; the pack the buffer was read from is never replaced.
void writeFile(const std::string& path, EntryBuffer buffer);
void writeFile(const std::string& path, EntryBuffer buffer, ReplacingFile::Options options);
