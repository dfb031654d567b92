/*
 * Makes a throwaway file system inside an image file and measures how files share blocks on it.
 * LoopMount::mount() goes from image to mkfs, loop device and mount, and returns the reason at the
 * first step that fails. What it has attached or mounted by then is recorded in `loopDescriptor_`
 * and `mounted_`, from which the destructor undoes just that much. The image, log and device nodes
 * stay in the folder for its owner to remove. blockUseOf() stands alone and works on any path.
 */
#include "tests/support/loop_mount.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

// Within single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

// Only works out the paths; the disk is untouched until mount(). `image_` is built from `type_`,
// since `type` has been moved from by then.
LoopMount::LoopMount(const std::string& folder, std::string type, unsigned long long imageBytes)
    : folder_(folder),
      type_(std::move(type)),
      imageBytes_(imageBytes),
      image_(folder + "/" + type_ + ".img"),
      mountPoint_(folder + "/mnt") {}

// The file system goes before the device under it. If it is busy, it is detached at once and let
// go when its last user ends.
LoopMount::~LoopMount() {
    if (mounted_ && ::umount(mountPoint_.c_str()) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    if (loopDescriptor_ >= 0) {
        ::ioctl(loopDescriptor_, LOOP_CLR_FD, 0);
        ::close(loopDescriptor_);
    }
}

// Meant to be called once per folder: O_EXCL and mknod refuse names left by an earlier call.
std::optional<std::string> LoopMount::mount() {
    const std::string mkfs = "mkfs." + type_;
    if (std::system(
            ("PATH=\"$PATH:/usr/sbin:/sbin\" command -v " + mkfs + " >/dev/null").c_str()) != 0)
        return mkfs + " is not installed";
    if (::geteuid() != 0) return "only root may attach a loop device";
    {
        const int image = ::open(image_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // The image is sparse: it has its full size at once but takes up disk space only where
        // something is written.
        if (image < 0 || ::ftruncate(image, static_cast<off_t>(imageBytes_)) != 0) {
            if (image >= 0) ::close(image);
            return "no image could be made";
        }
        ::close(image);
    }
    const std::string log = folder_ + "/" + mkfs + ".log";
    if (std::system(("PATH=\"$PATH:/usr/sbin:/sbin\" " + mkfs + " -q -f " + shellQuoted(image_) +
                     " >" + shellQuoted(log) + " 2>&1")
                        .c_str()) != 0)
        return mkfs + " failed";
    // The loop driver's control and the device it hands out, as nodes of the test's own.
    const std::string control = folder_ + "/loop-control";
    if (::mknod(control.c_str(), S_IFCHR | 0600, makedev(10, 237)) != 0)
        return "no loop control node can be made";
    const int controlDescriptor = ::open(control.c_str(), O_RDWR | O_CLOEXEC);
    if (controlDescriptor < 0) return "the loop driver is not there";
    // Another test may take the same free device in the same instant: then the next one.
    std::string device;
    // LOOP_CTL_GET_FREE reserves nothing, so LOOP_CONFIGURE fails when another process was
    // quicker. Nodes are named by attempt, not by device number, as the same number may come up
    // twice.
    for (int attempt = 0; attempt < 20 && loopDescriptor_ < 0; ++attempt) {
        const int number = ::ioctl(controlDescriptor, LOOP_CTL_GET_FREE);
        if (number < 0) break;
        device = folder_ + "/loop" + std::to_string(attempt);
        if (::mknod(device.c_str(), S_IFBLK | 0600, makedev(7, static_cast<unsigned>(number))) != 0)
            break;
        const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        const int image = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
        loop_config config{};
        config.fd = static_cast<unsigned>(image);
        // The device frees itself when its last user closes it, even if the test is killed. That
        // is why `loop` stays open: closed before the mount, it would lose its image.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (loop >= 0 && image >= 0 && ::ioctl(loop, LOOP_CONFIGURE, &config) == 0)
            loopDescriptor_ = loop;
        else if (loop >= 0)
            ::close(loop);
        // The loop driver holds the image by a reference of its own.
        if (image >= 0) ::close(image);
    }
    ::close(controlDescriptor);
    if (loopDescriptor_ < 0) return "no loop device could be attached";
    std::filesystem::create_directory(mountPoint_);
    if (::mount(device.c_str(), mountPoint_.c_str(), type_.c_str(), MS_NOSUID | MS_NODEV,
                nullptr) != 0)
        return type_ + " cannot be mounted here: " + std::strerror(errno);
    mounted_ = true;
    return std::nullopt;
}

// Adds up the extents the file system reports, asking again from where the last answer ended until
// one is marked as the last. Lengths are those of extents, so they may exceed the file's size.
std::optional<BlockUse> blockUseOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::fsync(fd);
    constexpr unsigned kExtents = 512;
    // The kernel writes its array of extents directly behind the fiemap header.
    const std::size_t size = sizeof(fiemap) + kExtents * sizeof(fiemap_extent);
    const auto buffer = std::make_unique<unsigned char[]>(size);
    BlockUse use;
    unsigned long long start = 0;
    for (;;) {
        std::memset(buffer.get(), 0, size);
        auto* map = reinterpret_cast<fiemap*>(buffer.get());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        // An empty file or one that is all holes ends here, with both sums 0.
        if (map->fm_mapped_extents == 0) break;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            // Shared bytes count in both sums: extents of 8,192 shared and 4,096 unshared bytes
            // give 12,288 allocated and 8,192 shared.
            use.allocated += extent.fe_length;
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) use.shared += extent.fe_length;
            start = extent.fe_logical + extent.fe_length;
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
        }
        // Without the mark there may be more than the 512 extents one answer holds.
        if (last) break;
    }
    ::close(fd);
    return use;
}
