#pragma once

#include <sys/types.h>

namespace kesh {

// Which file a descriptor or path is: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

}  // namespace kesh
