#include "platform/files/range_copy.h"

#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>

#include "platform/files/checked_file.h"
#include "platform/files/errno_codes.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

// Large enough that the copy runs at the disk's speed, small enough to cost nothing.
constexpr std::size_t kBlockSize = 1 << 20;

// Not in every kernel's headers.
constexpr long kSmbMagic = 0xFE534D42;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kCephMagic = 0x00C36400;
constexpr long kFuseMagic = 0x65735546;
constexpr long kBcachefsMagic = 0xCA451A4E;
constexpr long kOcfs2Magic = 0x7461636F;

// What the kernel can do with a range better than carrying its bytes through the block.
struct KernelWays {
    // Share the blocks of a range that starts and ends on block boundaries (FICLONERANGE).
    bool shares = false;
    // Copy a range without its bytes passing through the process: on the server, or by
    // sharing what it can of it (copy_file_range).
    bool copies = false;
};

// Chosen by what the target's file system is, as measured: where the kernel's copy is its
// generic one (ext4, tmpfs, FAT and most others), it moves the bytes through a pipe a page at a
// time, up to twice as slow as the block (256 MiB on ext4: 74 against 61 ms, 135 against 69 ms
// where the offsets differ within a page); on btrfs and XFS the same for a range that cannot be
// shared (137 and 76 against 31 and 23 ms). Btrfs and XFS share blocks; network file systems copy
// on the server, which no block copy can match; FUSE and overlayfs pass the copy on to a file
// system beneath, which may do either.
KernelWays kernelWaysFor(int descriptor) {
    struct statfs system {};
    // Unknown: the kernel's ways may still be the best there are, and are tried first.
    if (::fstatfs(descriptor, &system) != 0) return {true, true};
    switch (static_cast<long>(system.f_type)) {
        case BTRFS_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case kBcachefsMagic:
        case kOcfs2Magic:
            return {true, false};
        case NFS_SUPER_MAGIC:
        case kSmbMagic:
        case kCifsMagic:
        case kCephMagic:
        case kFuseMagic:
        case OVERLAYFS_SUPER_MAGIC:
            return {true, true};
        default:
            return {false, false};
    }
}

// Asking where a file's data lies moves its descriptor's position, which the copy leaves where
// it was for whoever else reads through the descriptor.
class PositionKept {
public:
    explicit PositionKept(int descriptor)
        : descriptor_(descriptor), position_(::lseek(descriptor, 0, SEEK_CUR)) {}
    ~PositionKept() {
        if (position_ >= 0) ::lseek(descriptor_, position_, SEEK_SET);
    }
    PositionKept(const PositionKept&) = delete;
    PositionKept& operator=(const PositionKept&) = delete;

private:
    int descriptor_;
    off_t position_;
};

// One copy in progress: where it reads and writes, and how much it has written.
class RangeCopy {
public:
    RangeCopy(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
              CheckedFile& target)
        : source_(source),
          target_(target),
          from_(static_cast<off_t>(offset)),
          to_(static_cast<off_t>(target.position())),
          left_(length) {}

    // Copies the data of the range and skips its holes where the target has no bytes yet from
    // its position on (a new file being filled): there a hole left unwritten reads as the zeros
    // it held, and costs neither time nor space.
    void run() {
        if (left_ == 0) return;
        ways_ = kernelWaysFor(target_.descriptor());
        blockSize_ = fileSystemBlock();
        struct stat targetInfo {};
        const bool unwrittenAhead =
            ::fstat(target_.descriptor(), &targetInfo) == 0 && targetInfo.st_size <= to_;
        const PositionKept kept(source_.descriptor());
        while (left_ > 0) {
            const std::uint64_t hole = unwrittenAhead ? holeAhead() : 0;
            if (hole > 0)
                skip(hole);
            else
                copyData(unwrittenAhead ? dataAhead() : left_);
        }
        // A hole at the end of the range is still part of the file.
        if (unwrittenAhead && ::fstat(target_.descriptor(), &targetInfo) == 0 &&
            targetInfo.st_size < to_ && ::ftruncate(target_.descriptor(), to_) != 0)
            throw EInOutError(file_error::codeForErrno(errno, target_.path()));
    }

    // Where the target's next byte goes.
    std::int64_t end() const noexcept { return static_cast<std::int64_t>(to_); }

private:
    std::uint64_t fileSystemBlock() const {
        struct statfs system {};
        if (::fstatfs(target_.descriptor(), &system) != 0 || system.f_bsize <= 0) return 4096;
        return static_cast<std::uint64_t>(system.f_bsize);
    }

    // How many of the range's next bytes are a hole of the source (reading as zeros, holding
    // no blocks), 0 when data comes first. A file system that cannot tell says it is all data.
    std::uint64_t holeAhead() const {
        const off_t data = ::lseek(source_.descriptor(), from_, SEEK_DATA);
        if (data == from_) return 0;
        if (data < 0 && errno != ENXIO) return 0;
        if (data < 0) {
            // No data from here to the end of the file. A range that runs past the end is read,
            // so that it fails as a read beyond the end does.
            struct stat info {};
            if (::fstat(source_.descriptor(), &info) != 0 ||
                static_cast<std::uint64_t>(info.st_size) <
                    static_cast<std::uint64_t>(from_) + left_)
                return 0;
            return left_;
        }
        return std::min<std::uint64_t>(left_, static_cast<std::uint64_t>(data - from_));
    }

    // How many of the range's next bytes are data before the next hole.
    std::uint64_t dataAhead() const {
        const off_t hole = ::lseek(source_.descriptor(), from_, SEEK_HOLE);
        if (hole <= from_) return left_;
        return std::min<std::uint64_t>(left_, static_cast<std::uint64_t>(hole - from_));
    }

    void skip(std::uint64_t count) {
        from_ += static_cast<off_t>(count);
        to_ += static_cast<off_t>(count);
        left_ -= count;
    }

    // Copies the next `count` bytes, which hold data: their blocks shared where the file system
    // shares them, else by the kernel where it copies better than the block, else through the
    // block.
    void copyData(std::uint64_t count) {
        const std::uint64_t stop = left_ - count;
        if (ways_.shares) shareBlocks(count);
        if (ways_.copies && left_ > stop) copyInKernel(left_ - stop);
        if (left_ > stop) copyThroughBlock(left_ - stop);
    }

    // Shares the whole blocks of the next `count` bytes where the target's offset is as far into
    // a block as the source's; the bytes before the first whole block go through the block, and
    // those after the last are left to the caller, as is everything when nothing is shared.
    void shareBlocks(std::uint64_t count) {
        const auto size = static_cast<off_t>(blockSize_);
        if ((from_ - to_) % size != 0) return;
        const auto head = static_cast<std::uint64_t>((size - from_ % size) % size);
        const std::uint64_t body = count > head ? (count - head) / blockSize_ * blockSize_ : 0;
        if (body == 0) return;
        if (head > 0) copyThroughBlock(head);
        file_clone_range range{};
        range.src_fd = source_.descriptor();
        range.src_offset = static_cast<std::uint64_t>(from_);
        range.src_length = body;
        range.dest_offset = static_cast<std::uint64_t>(to_);
        // Refused (another file system, a source cut short, no sharing there): the caller
        // copies the rest, which then meets any fault in a read or a write.
        if (::ioctl(target_.descriptor(), FICLONERANGE, &range) != 0) return;
        from_ += static_cast<off_t>(body);
        to_ += static_cast<off_t>(body);
        advance(body);
    }

    // Copies up to `count` bytes until done or the kernel does not; the rest, if any, goes
    // through the block, whose read or write then says what failed.
    void copyInKernel(std::uint64_t count) {
        while (count > 0) {
            const std::uint64_t chunk = std::min<std::uint64_t>(count, std::uint64_t{1} << 30);
            const ssize_t moved =
                ::copy_file_range(source_.descriptor(), &from_, target_.descriptor(), &to_,
                                  static_cast<std::size_t>(chunk), 0);
            if (moved < 0 && errno == EINTR) continue;
            // Refused (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ...), failed, or ended early: the
            // block copy either finishes or meets the same fault in a read or a write.
            if (moved <= 0) return;
            advance(static_cast<std::uint64_t>(moved));
            count -= static_cast<std::uint64_t>(moved);
        }
    }

    void copyThroughBlock(std::uint64_t count) {
        if (!block_) {
            blockBytes_ = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBlockSize));
            block_ = std::make_unique_for_overwrite<unsigned char[]>(blockBytes_);
        }
        while (count > 0) {
            const auto chunk =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, blockBytes_));
            read(block_.get(), chunk);
            write(block_.get(), chunk);
            count -= chunk;
        }
    }

    void read(unsigned char* block, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(source_.descriptor(), block + done, count - done,
                                        from_ + static_cast<off_t>(done));
            if (got < 0) {
                if (errno == EINTR) continue;
                throw EInOutError(file_error::codeForErrno(errno, source_.path()));
            }
            if (got == 0) throw EInOutError(file_error::kReadBeyondEndOfFile);
            done += static_cast<std::size_t>(got);
        }
        from_ += static_cast<off_t>(count);
    }

    void write(const unsigned char* block, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t put = ::pwrite(target_.descriptor(), block + done, count - done, to_);
            if (put < 0) {
                const int error = errno;
                if (error == EINTR) continue;
                // Space that ran out part way through the range is a write that accepted fewer
                // bytes than offered.
                const bool outOfSpace = error == ENOSPC || error == EDQUOT || error == EFBIG;
                if (written_ > 0 && outOfSpace) throw EInOutError(file_error::kDiskFull);
                throw EInOutError(file_error::codeForErrno(error, target_.path()));
            }
            if (put == 0) throw EInOutError(file_error::kDiskFull);
            done += static_cast<std::size_t>(put);
            to_ += put;
            written_ += static_cast<std::uint64_t>(put);
        }
        left_ -= count;
    }

    void advance(std::uint64_t moved) {
        left_ -= moved;
        written_ += moved;
    }

    const CheckedFile& source_;
    CheckedFile& target_;
    off_t from_;
    off_t to_;
    std::uint64_t left_;
    std::uint64_t written_ = 0;
    KernelWays ways_;
    std::uint64_t blockSize_ = 4096;
    std::unique_ptr<unsigned char[]> block_;
    std::size_t blockBytes_ = 0;
};

// Whether `length` bytes of `a` from `aOffset` are those of `b` from `bOffset`; a range that
// ends first is "Read beyond end of file".
bool sameBytes(const CheckedFile& a, std::uint64_t aOffset, const CheckedFile& b,
               std::uint64_t bOffset, std::uint64_t length) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlockSize));
    const auto blocks = std::make_unique_for_overwrite<unsigned char[]>(2 * size);
    for (std::uint64_t done = 0; done < length;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, size));
        if (a.readAt(aOffset + done, blocks.get(), count) != count ||
            b.readAt(bOffset + done, blocks.get() + size, count) != count)
            throw EInOutError(file_error::kReadBeyondEndOfFile);
        if (std::memcmp(blocks.get(), blocks.get() + size, count) != 0) return false;
        done += count;
    }
    return true;
}

}  // namespace

void copyRange(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
               CheckedFile& target) {
    RangeCopy copy(source, offset, length, target);
    copy.run();
    target.seek(copy.end());
}

bool copyRangeComparing(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
                        CheckedFile& target, const CheckedFile& other, std::uint64_t otherOffset) {
    // The comparison reads both ranges on a thread of its own, so that the copy goes as fast
    // as it goes alone (the reads come from the cache the copy fills): compared on the copy's
    // thread, a build of 512 MiB took 1.17 times as long as the copy by itself.
    const auto compare = [&] { return sameBytes(source, offset, other, otherOffset, length); };
    std::future<bool> same;
    try {
        same = std::async(std::launch::async, compare);
    } catch (const std::system_error&) {
        // No thread to be had (the process's limit reached): one after the other, then.
        copyRange(source, offset, length, target);
        return compare();
    }
    try {
        copyRange(source, offset, length, target);
    } catch (...) {
        // The copy's failure is the one to report; the comparison is let finish first.
        same.wait();
        throw;
    }
    return same.get();
}

}  // namespace kesh
