#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/checked_file.h"
#include "platform/files/range_copy.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/size_limit_signal.h"
#include "tests/support/error_code_of.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_system_restrictions.h"
#include "tests/support/loop_mount.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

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

// A copy that compares reads the other file from its own offset on, whatever the range's offset
// in the source: the same bytes there are the same, one byte apart anywhere is not.
TEST_F(RangeCopyTest, ACopyComparingReadsTheOtherFileFromItsOwnOffset) {
    struct Row {
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t otherOffset;
        std::int64_t changedAt;  // in the range; -1: the same bytes
    };
    const std::vector<Row> rows = {
        {0, 5000, 7, -1},        {100, 5000, 7, -1},   {100, 5000, 0, -1}, {13, kMiB + 1, 3, -1},
        {13, kMiB + 1, 3, kMiB}, {100, 5000, 7, 4999}, {100, 5000, 7, 0},  {5, 3 * kMiB, 0, -1},
    };
    for (const Row& row : rows) {
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(row.offset);
        std::vector<char> other(row.otherOffset, 'o');
        other.insert(other.end(), from, from + static_cast<std::ptrdiff_t>(row.length));
        if (row.changedAt >= 0)
            other[row.otherOffset + static_cast<std::size_t>(row.changedAt)] ^= 1;
        writeWholeFile(folder_.file("other"), other);
        CheckedFile otherFile;
        otherFile.assign(folder_.file("other"));
        otherFile.openForReading();
        std::filesystem::remove(folder_.file("target"));
        target_.assign(folder_.file("target"));
        target_.createExclusive();
        target_.writeExact(kPrefix, sizeof kPrefix);
        const bool same = kesh::copyRangeComparing(source_, row.offset, row.length, target_,
                                                   otherFile, row.otherOffset);
        EXPECT_EQ(same, row.changedAt < 0) << row.offset << " " << row.changedAt;
        target_.close();
        EXPECT_EQ(readWholeFile(folder_.file("target")), expected(row.offset, row.length))
            << row.offset << " " << row.changedAt;
    }
}

TEST_F(RangeCopyTest, ASourceThatEndsFirstIsAReadBeyondItsEnd) {
    const std::uint64_t size = bytes_.size();
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {size - 10, 20}, {size + 5, 20}, {0, size + 1}, {4 * kMiB + 3, 200}, {3, size},
    };
    for (const auto& [offset, length] : ranges) {
        EXPECT_EQ(codeOf([&, offset = offset, length = length] {
                      kesh::copyRange(source_, offset, length, target_);
                  }),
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

// A file system other than ext4 copies a range in the kernel from the start, the part before the
// source's first whole block in a call of its own when the target's offset is as far into a
// block: a tmpfs mounted in the test's folder (as root), which copies as ext4 does but is not
// ext4. Skipped where no tmpfs can be mounted.
class TmpfsMount {
public:
    explicit TmpfsMount(const TempFolder& folder) : path_(folder.file("tmpfs")) {
        std::filesystem::create_directory(path_);
        mounted_ = ::mount("none", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m") == 0;
    }
    ~TmpfsMount() {
        if (mounted_ && ::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const noexcept { return mounted_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(RangeCopyBesideExt4Test, RangesEquallyFarIntoABlockCopyWhole) {
    TempFolder folder;
    TmpfsMount tmpfs(folder);
    if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::vector<char> bytes = patternBytes(3 * kMiB + 100, 9);
    writeWholeFile(tmpfs.file("source"), bytes);
    CheckedFile source;
    source.assign(tmpfs.file("source"));
    source.openForReading();
    // Offsets 3 and 4,099 are as far into a block as the target's 3 bytes; 7 is not.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {3, 0}, {3, 1}, {3, 4093}, {3, 4094}, {4099, kMiB + 5}, {3, 3 * kMiB + 97}, {7, 5000},
    };
    for (const auto& [offset, length] : ranges) {
        std::filesystem::remove(tmpfs.file("target"));
        CheckedFile target;
        target.assign(tmpfs.file("target"));
        target.createExclusive();
        target.writeExact("hey", 3);
        kesh::copyRange(source, offset, length, target);
        EXPECT_EQ(target.position(), static_cast<std::int64_t>(3 + length));
        target.close();
        std::vector<char> want = {'h', 'e', 'y'};
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        want.insert(want.end(), from, from + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(readWholeFile(tmpfs.file("target")), want) << offset << " " << length;
    }
}

// A head the kernel copied is part of the range: when the kernel then stops, the block that
// takes over starts after it, and fails as one write or read of the whole range would.
TEST(RangeCopyBesideExt4Test, AFailureAfterTheHeadIsTheWholeRangesFailure) {
    TempFolder folder;
    TmpfsMount tmpfs(folder);
    if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    kesh::failWritesPastTheSizeLimit();
    const std::vector<char> bytes = patternBytes(2 * kMiB, 3);
    writeWholeFile(tmpfs.file("source"), bytes);
    CheckedFile source;
    source.assign(tmpfs.file("source"));
    source.openForReading();
    struct Row {
        std::uint64_t offset;
        std::uint64_t length;
        rlim_t limit;  // of the target's size; 0: none
        int code;
    };
    // From 3, the head is the 4,093 bytes up to 4,096.
    const std::vector<Row> rows = {
        {3, 4093 + 1, 0, -1},
        {3, 2 * kMiB, 0, file_error::kReadBeyondEndOfFile},
        {3, 4093, 0, -1},
        {2 * kMiB - 100, 200, 0, file_error::kReadBeyondEndOfFile},
        {3, kMiB, 3 + 1000, file_error::kDiskFull},
        {3, kMiB, 3 + 4093, file_error::kDiskFull},
        {3, kMiB, 3 + 4093 + 10, file_error::kDiskFull},
        {3, kMiB, 3, 112},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(tmpfs.file("target"));
        CheckedFile target;
        target.assign(tmpfs.file("target"));
        target.createExclusive();
        target.writeExact("hey", 3);
        const auto copy = [&] { kesh::copyRange(source, row.offset, row.length, target); };
        if (row.limit > 0) {
            FileSizeLimit full(row.limit);
            EXPECT_EQ(codeOf(copy), row.code)
                << row.offset << " " << row.length << " " << row.limit;
        } else {
            EXPECT_EQ(codeOf(copy), row.code) << row.offset << " " << row.length;
        }
        target.close();
        // What was written is the range's start, at its place.
        const std::vector<char> written = readWholeFile(tmpfs.file("target"));
        ASSERT_GE(written.size(), 3u);
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(row.offset);
        EXPECT_TRUE(std::equal(written.begin() + 3, written.end(), from))
            << row.offset << " " << row.length;
        if (row.code < 0) {
            EXPECT_EQ(written.size(), 3 + row.length);
        }
    }
}

}  // namespace

namespace {

// The bytes of the file at `path` that hold blocks on the disk.
std::uint64_t allocatedBytes(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

// A file of holes and data: 2 MiB of hole, 1 MiB of data, 4 MiB of hole, 100 bytes of data and
// a hole of 1 MiB up to its end. Its bytes, holes as zeros, are returned.
std::vector<char> writeSparseFile(const std::string& path) {
    const std::vector<char> data = patternBytes(kMiB, 8);
    const std::vector<char> tail = patternBytes(100, 2);
    CheckedFile file;
    file.assign(path);
    file.createExclusive();
    file.seek(2 * kMiB);
    file.writeExact(data.data(), data.size());
    file.seek(7 * kMiB);
    file.writeExact(tail.data(), tail.size());
    if (::ftruncate(file.descriptor(), 8 * kMiB + 100) != 0) return {};
    file.close();
    std::vector<char> bytes(8 * kMiB + 100);
    std::copy(data.begin(), data.end(), bytes.begin() + 2 * kMiB);
    std::copy(tail.begin(), tail.end(), bytes.begin() + 7 * kMiB);
    return bytes;
}

}  // namespace

// A range with holes copied into a new file writes only its data: the holes stay holes, also
// one at the range's end, and read as the zeros they hold.
TEST_F(RangeCopyTest, TheHolesOfARangeStayHolesInANewFile) {
    const std::vector<char> bytes = writeSparseFile(folder_.file("sparse"));
    ASSERT_FALSE(bytes.empty());
    if (allocatedBytes(folder_.file("sparse")) > 2 * kMiB)
        GTEST_SKIP() << "the test's folder keeps no holes";
    CheckedFile sparse;
    sparse.assign(folder_.file("sparse"));
    sparse.openForReading();
    struct Row {
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t data;  // of the range
    };
    const std::vector<Row> rows = {
        {0, bytes.size(), kMiB + 100},  // all of it, ending in a hole
        {kMiB, 2 * kMiB, kMiB},         // from a hole into the data, ending at its end
        {2 * kMiB + 5, 1000, 1000},     // data only
        {3 * kMiB, 4 * kMiB + 50, 50},  // from the data's end to part of the next data
        {7 * kMiB + 100, kMiB, 0},      // only the hole at the end
    };
    for (const Row& row : rows) {
        std::filesystem::remove(folder_.file("target"));
        target_.assign(folder_.file("target"));
        target_.createExclusive();
        target_.writeExact(kPrefix, sizeof kPrefix);
        kesh::copyRange(sparse, row.offset, row.length, target_);
        EXPECT_EQ(target_.position(), static_cast<std::int64_t>(sizeof kPrefix + row.length));
        EXPECT_EQ(::lseek(sparse.descriptor(), 0, SEEK_CUR), 0);
        target_.close();
        std::vector<char> want(kPrefix, kPrefix + sizeof kPrefix);
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(row.offset);
        want.insert(want.end(), from, from + static_cast<std::ptrdiff_t>(row.length));
        EXPECT_EQ(readWholeFile(folder_.file("target")), want) << row.offset;
        // The data, and at most a block more at each of its ends.
        EXPECT_LE(allocatedBytes(folder_.file("target")), row.data + 4 * 4096) << row.offset;
    }
}

// Where the target has bytes of its own ahead of its position, a hole of the range is written
// over them as zeros.
TEST_F(RangeCopyTest, AHoleOverTheTargetsOwnBytesIsWrittenAsZeros) {
    const std::vector<char> bytes = writeSparseFile(folder_.file("sparse"));
    ASSERT_FALSE(bytes.empty());
    CheckedFile sparse;
    sparse.assign(folder_.file("sparse"));
    sparse.openForReading();
    const std::vector<char> old(4 * kMiB, 'x');
    target_.writeExact(old.data(), old.size());
    target_.seek(sizeof kPrefix);
    kesh::copyRange(sparse, kMiB, 2 * kMiB, target_);
    target_.close();
    std::vector<char> want(kPrefix, kPrefix + sizeof kPrefix);
    want.insert(want.end(), bytes.begin() + kMiB, bytes.begin() + 3 * kMiB);
    want.insert(want.end(), old.begin() + static_cast<std::ptrdiff_t>(want.size() - 3), old.end());
    want.resize(sizeof kPrefix + old.size());
    EXPECT_EQ(readWholeFile(folder_.file("target")), want);
}

// On file systems that share blocks, a range whose offsets are as far into a block in both
// files shares its whole blocks with the source instead of copying them; one whose offsets
// differ within a block cannot, and is copied. Each on an image of its own, loop-mounted in the
// test's folder; skipped where that cannot be done.
class RangeCopySharingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RangeCopySharingTest, RangesEquallyFarIntoABlockShareTheirBlocks) {
    TempFolder folder;
    LoopMount system(folder.path().string(), GetParam(), 320ull << 20);
    if (const auto why = system.mount()) GTEST_SKIP() << *why;
    const std::vector<char> bytes = patternBytes(8 * kMiB, 4);
    writeWholeFile(system.file("source"), bytes);
    CheckedFile source;
    source.assign(system.file("source"));
    source.openForReading();
    struct Row {
        std::uint64_t prefix;  // bytes in the target before the copy
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t shared;  // at least
    };
    const std::vector<Row> rows = {
        {0, 0, 8 * kMiB, 8 * kMiB},
        {0, 3 * 4096, 6 * kMiB + 17, 6 * kMiB - 4096},
        {3, 4096 + 3, 5 * kMiB, 5 * kMiB - 2 * 4096},
        {0, 33500, 5 * kMiB, 0},
        {3, 100, 100, 0},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(system.file("target"));
        CheckedFile target;
        target.assign(system.file("target"));
        target.createExclusive();
        const std::vector<char> prefix(row.prefix, 'p');
        target.writeExact(prefix.data(), prefix.size());
        kesh::copyRange(source, row.offset, row.length, target);
        EXPECT_EQ(target.position(), static_cast<std::int64_t>(row.prefix + row.length));
        target.close();
        std::vector<char> want = prefix;
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(row.offset);
        want.insert(want.end(), from, from + static_cast<std::ptrdiff_t>(row.length));
        EXPECT_EQ(readWholeFile(system.file("target")), want) << row.offset;
        const std::optional<BlockUse> use = blockUseOf(system.file("target"));
        ASSERT_TRUE(use) << "the file system tells nothing of its blocks";
        EXPECT_GE(use->shared, row.shared) << row.offset;
        if (row.shared == 0) {
            EXPECT_EQ(use->shared, 0u) << row.offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RangeCopySharingTest, ::testing::Values("btrfs", "xfs"));
