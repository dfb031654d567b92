#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/files/checked_file.h"
#include "platform/files/range_copy.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

// Large enough that the copy runs at the disk's speed, small enough to cost nothing.
constexpr std::size_t kBlockSize = 1 << 20;

// Copies through one block; with `other`, compares each block with its range until one differs.
// Windows has no copy of a range between two open files: the bytes always pass the block.
bool copyThroughBlock(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
                      CheckedFile& target, const CheckedFile* other, std::uint64_t otherOffset) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlockSize));
    const auto blocks = std::make_unique_for_overwrite<unsigned char[]>(other ? 2 * size : size);
    unsigned char* block = blocks.get();
    unsigned char* theirs = block + size;
    bool same = true;
    for (std::uint64_t done = 0; done < length;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, size));
        if (source.readAt(offset + done, block, count) != count)
            throw EInOutError(file_error::kReadBeyondEndOfFile);
        if (other && same) {
            if (other->readAt(otherOffset + done, theirs, count) != count)
                throw EInOutError(file_error::kReadBeyondEndOfFile);
            same = std::memcmp(block, theirs, count) == 0;
        }
        try {
            target.writeExact(block, count);
        } catch (const EInOutError& error) {
            // Space that ran out part way through the range is a write that accepted fewer
            // bytes than offered.
            if (done > 0 &&
                (error.code() == ERROR_DISK_FULL || error.code() == ERROR_HANDLE_DISK_FULL))
                throw EInOutError(file_error::kDiskFull);
            throw;
        }
        done += count;
    }
    return same;
}

}  // namespace

void copyRange(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
               CheckedFile& target) {
    copyThroughBlock(source, offset, length, target, nullptr, 0);
}

bool copyRangeComparing(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
                        CheckedFile& target, const CheckedFile& other, std::uint64_t otherOffset) {
    return copyThroughBlock(source, offset, length, target, &other, otherOffset);
}

}  // namespace kesh
