#include "platform/files/range_copy.h"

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
        copyInKernel();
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
    // Copies until done or the kernel does not; the rest, if any, goes through the block,
    // whose read or write then says what failed.
    void copyInKernel() {
        while (left_ > 0) {
            const ssize_t moved = ::copy_file_range(
                source_.descriptor(), &from_, target_.descriptor(), &to_,
                static_cast<std::size_t>(std::min<std::uint64_t>(left_, std::uint64_t{1} << 30)),
                0);
            if (moved < 0 && errno == EINTR) continue;
            // Refused (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ...), failed, or ended early: the
            // block copy either finishes or meets the same fault in a read or a write.
            if (moved <= 0) return;
            advance(static_cast<std::size_t>(moved));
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
