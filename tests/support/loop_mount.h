#pragma once

#include <optional>
#include <string>

// A file system of the given type (mkfs.btrfs, mkfs.xfs, ...) made in an image in `folder`,
// attached to a loop device through device nodes made in the same folder, and mounted at its
// "mnt"; unmounted and detached when this goes, whatever happened. Nothing of the machine's /dev
// is written or renamed. Needs root and the file system's mkfs tool.
class LoopMount {
public:
    LoopMount(const std::string& folder, std::string type, unsigned long long imageBytes);
    ~LoopMount();
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    // Why it cannot be mounted here, or nothing once it is.
    std::optional<std::string> mount();

    std::string file(const std::string& name) const { return mountPoint_ + "/" + name; }

private:
    std::string folder_;
    std::string type_;
    unsigned long long imageBytes_;
    std::string image_;
    std::string mountPoint_;
    int loopDescriptor_ = -1;
    bool mounted_ = false;
};

// The bytes of the file at `path` that share their blocks with another file (FIEMAP's shared
// extents), and all its bytes that hold blocks at all; nothing where the file system cannot
// tell.
struct BlockUse {
    unsigned long long shared = 0;
    unsigned long long allocated = 0;
};
std::optional<BlockUse> blockUseOf(const std::string& path);
