#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds pack files for tests: the 536 unread bytes, the 123-record directory, then entry data
// appended behind it. Records not set stay all zeros.
class PackBuilder {
public:
    PackBuilder();

    // Sets record `index` as given, the name as raw bytes (at most 260; no terminator is added
    // when it fills the field).
    PackBuilder& record(int index, const std::string& nameBytes, std::uint32_t length,
                        std::uint32_t offset);
    // Appends `data` behind what the pack holds and points record `index` at it.
    PackBuilder& entry(int index, const std::string& nameBytes, const std::vector<char>& data);
    // Overwrites bytes at `offset` (used for the unread header).
    PackBuilder& poke(std::size_t offset, const std::vector<char>& data);

    // The bytes record `index` points at, as the pack holds them now.
    std::vector<char> entryData(int index) const;

    const std::vector<char>& bytes() const { return bytes_; }
    std::vector<char>& bytes() { return bytes_; }
    void write(const std::string& path) const;

private:
    std::vector<char> bytes_;
};

// The bytes of entry `index` of the pack at `path` as the window copies them: opened and read by
// the program's own pack code.
std::vector<char> entryFromWindowCode(const std::string& path, int index);

// `size` bytes of a repeating pattern that differs between `seed`s.
std::vector<char> patternBytes(std::size_t size, int seed);
