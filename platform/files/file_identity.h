#pragma once

#include <cstdint>

namespace kesh {

// Which file a descriptor or path is: its device and inode on POSIX systems, its volume's serial
// number and its file index on Windows.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

}  // namespace kesh
