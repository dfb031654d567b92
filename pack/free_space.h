#pragma once

#include <cstdint>
#include <map>

namespace kesh {

// The bytes of a pack about to be written that nothing holds: the runs between the data its
// records keep, from some offset on, and the space behind the last of them, which has no end.
class FreeSpace {
public:
    // Everything from `start` on is free.
    explicit FreeSpace(std::uint64_t start);

    // Marks `length` bytes from `offset` as held.
    void take(std::uint64_t offset, std::uint64_t length);
    // Whether all `length` bytes from `offset` are free.
    bool isFree(std::uint64_t offset, std::uint64_t length) const;
    // The lowest offset with `length` free bytes from it; there always is one.
    std::uint64_t firstFit(std::uint64_t length) const;

private:
    // Each free run's start and end; the last one ends at kNoEnd.
    std::map<std::uint64_t, std::uint64_t> runs_;
};

}  // namespace kesh
