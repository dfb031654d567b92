#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/checked_file.h"
#include "platform/files/range_copy.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/size_limit_signal.h"
#include "tests/support/error_code_of.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_system_restrictions.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

// Run once as they are, where the kernel copies, and once where copy_file_range is refused
// (--without=kernel-copy), where one block carries the bytes: both must give the same files and
// the same errors. The target holds 3 bytes before the copy: on ext4 a range from 3 or 4,099
// on is the kernel's to copy and one from any other offset within the page the block's.
namespace {

constexpr std::size_t kMiB = 1 << 20;

class RangeCopyTest : public ::testing::Test {
protected:
    RangeCopyTest() : bytes_(patternBytes(4 * kMiB + 100, 5)) {
        writeWholeFile(folder_.file("source"), bytes_);
        source_.assign(folder_.file("source"));
        source_.openForReading();
        source_.seek(11);
        target_.assign(folder_.file("target"));
        target_.createExclusive();
        target_.writeExact(kPrefix, sizeof kPrefix);
    }

    std::vector<char> expected(std::uint64_t offset, std::uint64_t length) const {
        std::vector<char> bytes(kPrefix, kPrefix + sizeof kPrefix);
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
        bytes.insert(bytes.end(), from, from + static_cast<std::ptrdiff_t>(length));
        return bytes;
    }

    static constexpr char kPrefix[3] = {'h', 'e', 'y'};
    TempFolder folder_;
    std::vector<char> bytes_;
    CheckedFile source_;
    CheckedFile target_;
};

TEST_F(RangeCopyTest, TheWayUnderTestIsTheOneTaken) {
    off_t from = 0;
    off_t to = 0;
    const ssize_t moved =
        ::copy_file_range(source_.descriptor(), &from, target_.descriptor(), &to, 1, 0);
    if (activeFileSystemRestriction() == FileSystemRestriction::noKernelCopy) {
        EXPECT_EQ(moved, -1);
        EXPECT_EQ(errno, ENOSYS);
    } else {
        EXPECT_EQ(moved, 1) << "the kernel does not copy in the test's folder";
    }
}

TEST_F(RangeCopyTest, CopiesTheRangeAtTheTargetsPosition) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {0, 0},
        {0, 1},
        {7, kMiB - 1},
        {33500, kMiB},
        {13, kMiB + 1},
        {5, 3 * kMiB + 17},
        {0, 4 * kMiB + 100},
        {3, 0},
        {3, 1},
        {4099, kMiB},
        {3, 4 * kMiB + 97},
    };
    for (const auto& [offset, length] : ranges) {
        std::filesystem::remove(folder_.file("target"));
        target_.assign(folder_.file("target"));
        target_.createExclusive();
        target_.writeExact(kPrefix, sizeof kPrefix);
        kesh::copyRange(source_, offset, length, target_);
        // The target's position has moved past the copy; the source's has not moved at all.
        EXPECT_EQ(target_.position(), static_cast<std::int64_t>(sizeof kPrefix + length));
        EXPECT_EQ(source_.position(), 11);
        EXPECT_EQ(::lseek(source_.descriptor(), 0, SEEK_CUR), 0);
        target_.writeExact("!", 1);
        target_.close();
        std::vector<char> want = expected(offset, length);
        want.push_back('!');
        EXPECT_EQ(readWholeFile(folder_.file("target")), want) << offset << " " << length;
    }
}

TEST_F(RangeCopyTest, ASourceThatEndsFirstIsAReadBeyondItsEnd) {
    const std::uint64_t size = bytes_.size();
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {size - 10, 20}, {size + 5, 20}, {0, size + 1}, {4 * kMiB + 3, 200}, {3, size},
    };
    for (const auto& [offset, length] : ranges) {
        EXPECT_EQ(codeOf([&] { kesh::copyRange(source_, offset, length, target_); }),
                  file_error::kReadBeyondEndOfFile)
            << offset;
    }
}

// As writeExact of the whole range: a disk that fills part way through is "Disk full", one
// full before the range's first byte the system's own code.
TEST_F(RangeCopyTest, AFullDiskFailsAsOneWriteOfTheRange) {
    kesh::failWritesPastTheSizeLimit();
    const std::vector<std::pair<rlim_t, int>> rows = {
        {sizeof kPrefix + 1000, file_error::kDiskFull},
        {sizeof kPrefix + kMiB + 5, file_error::kDiskFull},
        {sizeof kPrefix, 112},
    };
    for (const std::uint64_t offset : {0, 3}) {
        for (const auto& [limit, code] : rows) {
            FileSizeLimit full(limit);
            EXPECT_EQ(codeOf([&] { kesh::copyRange(source_, offset, 2 * kMiB, target_); }), code)
                << offset << " " << limit;
        }
    }
}

}  // namespace
