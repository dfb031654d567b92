#include "platform/files/range_copy.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/checked_file.h"
#include "platform/files/errno_codes.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

// Large enough that the copy runs at the disk's speed, small enough to cost nothing.
constexpr std::size_t kBlockSize = 1 << 20;

// One copy in progress: where it reads and writes, and how much it has written.
class RangeCopy {
public:
    RangeCopy(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
              CheckedFile& target)
        : source_(source),
          target_(target),
          start_(offset),
          from_(static_cast<off_t>(offset)),
          to_(static_cast<off_t>(target.position())),
          left_(length) {}

    void run() {
        struct statfs system {};
        if (::fstatfs(target_.descriptor(), &system) != 0) {
            copyInKernel(0);
        } else if (system.f_type != EXT4_SUPER_MAGIC) {
            copyInKernel(headBefore(system.f_bsize));
        } else if (sameWithinPage()) {
            copyInKernel(0);
        }
        if (left_ > 0) copyThroughBlock();
    }

    // Copies through the block, comparing each block with `other`'s same range until one
    // differs; whether all were the same. The copy reads the bytes anyway, so the comparison
    // costs one read of `other` instead of a second read of both.
    bool runComparing(const CheckedFile& other, std::uint64_t otherOffset) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBlockSize));
        const auto blocks = std::make_unique_for_overwrite<unsigned char[]>(2 * size);
        unsigned char* block = blocks.get();
        unsigned char* theirs = block + size;
        bool same = true;
        while (left_ > 0) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBlockSize));
            const std::uint64_t done = static_cast<std::uint64_t>(from_) - start_;
            read(block, count);
            if (same) {
                // A range of the other file cut short since is "Read beyond end of file".
                if (other.readAt(otherOffset + done, theirs, count) != count)
                    throw EInOutError(file_error::kReadBeyondEndOfFile);
                same = std::memcmp(block, theirs, count) == 0;
            }
            write(block, count);
        }
        return same;
    }

    // Where the target's next byte goes.
    std::int64_t end() const noexcept { return static_cast<std::int64_t>(to_); }

private:
    // ext4 has no copy of its own: the kernel moves the bytes through a pipe a page at a time,
    // and where the source's and the target's offsets differ within a page, each page of the
    // source lands across two of the target's, which takes 1.5 times as long as the block. Such
    // a range could never share blocks anyway; on ext4 it goes through the block.
    bool sameWithinPage() const {
        static const long page = ::sysconf(_SC_PAGESIZE);
        return page <= 0 || (from_ - to_) % page == 0;
    }

    // The bytes up to the source's next block of the file system where the target's offset is
    // as far into a block, or none. File systems that share blocks (btrfs, XFS) share them only
    // from offsets at the start of one, and a pack's entries start anywhere: copied first on
    // their own, they leave the rest of the range to share. Not on ext4, which shares nothing
    // and copies the rest of such a range more slowly from the start of a page (290 against
    // 217 ms for 512 MiB).
    std::uint64_t headBefore(long blockSize) const {
        if (blockSize <= 0) return 0;
        const auto size = static_cast<off_t>(blockSize);
        if ((from_ - to_) % size != 0 || from_ % size == 0) return 0;
        return static_cast<std::uint64_t>(size - from_ % size);
    }

    // Copies until done or the kernel does not, the first `head` bytes in a call of their own;
    // the rest, if any, goes through the block, whose read or write then says what failed.
    void copyInKernel(std::uint64_t head) {
        while (left_ > 0) {
            std::uint64_t count = std::min<std::uint64_t>(left_, std::uint64_t{1} << 30);
            if (head > 0) count = std::min(count, head);
            const ssize_t moved =
                ::copy_file_range(source_.descriptor(), &from_, target_.descriptor(), &to_,
                                  static_cast<std::size_t>(count), 0);
            if (moved < 0 && errno == EINTR) continue;
            // Refused (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ...), failed, or ended early: the
            // block copy either finishes or meets the same fault in a read or a write.
            if (moved <= 0) return;
            advance(static_cast<std::size_t>(moved));
            head -= std::min(head, static_cast<std::uint64_t>(moved));
        }
    }

    void copyThroughBlock() {
        const auto block = std::make_unique_for_overwrite<unsigned char[]>(
            static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBlockSize)));
        while (left_ > 0) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBlockSize));
            read(block.get(), count);
            write(block.get(), count);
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

    void advance(std::size_t moved) {
        left_ -= moved;
        written_ += moved;
    }

    const CheckedFile& source_;
    CheckedFile& target_;
    std::uint64_t start_;
    off_t from_;
    off_t to_;
    std::uint64_t left_;
    std::uint64_t written_ = 0;
};

}  // namespace

void copyRange(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
               CheckedFile& target) {
    RangeCopy copy(source, offset, length, target);
    copy.run();
    target.seek(copy.end());
}

bool copyRangeComparing(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
                        CheckedFile& target, const CheckedFile& other, std::uint64_t otherOffset) {
    RangeCopy copy(source, offset, length, target);
    const bool same = copy.runComparing(other, otherOffset);
    target.seek(copy.end());
    return same;
}

}  // namespace kesh
