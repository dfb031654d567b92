#pragma once

#include <cstddef>
#include <memory>
#include <string>

class AudioPack;

// One entry's bytes, in a block sized exactly to the entry, alive for one copy.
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

// The two halves of copying an entry out of the pack: the commands do a step of their own between
// them. Both throw EInOutError or EOutOfMemory.

// Reads entry `index` (0 to 122, its length not 0) from the open pack with one read.
EntryBuffer readEntry(AudioPack& pack, int index);

// Creates or replaces the file at `path`, writes the whole buffer with one write, closes the file
// and releases the buffer. A failure part way leaves what was written so far on disk.
void writeFile(const std::string& path, EntryBuffer buffer);
