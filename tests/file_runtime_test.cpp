#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "checked_file.h"
#include "errno_codes.h"
#include "file_paths.h"
#include "open_descriptors.h"
#include "runtime_errors.h"
#include "temp_folder.h"

namespace {

// The code a failing step throws; -1 when it did not throw.
int codeOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const EInOutError& error) {
        return error.code();
    }
    return -1;
}

TEST(FileErrorText, EachCodeHasItsText) {
    const std::vector<std::pair<int, std::string>> table = {
        {2, "File not found"},     {3, "Invalid filename"},          {4, "Too many open files"},
        {5, "File access denied"}, {100, "Read beyond end of file"}, {101, "Disk full"},
        {103, "I/O error 103"},    {106, "Invalid numeric input"},   {112, "I/O error 112"},
        {131, "I/O error 131"},    {1117, "I/O error 1117"},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(file_error::text(code), text) << code;
        EXPECT_STREQ(EInOutError(code).what(), text.c_str()) << code;
        EXPECT_EQ(EInOutError(code).code(), code);
    }
    EXPECT_STREQ(EOutOfMemory().what(), "Out of memory");
}

// What the user reads for each condition the system reports: the text of the Windows error code
// for the same condition (ERROR_NOT_READY is 21, ERROR_SHARING_VIOLATION 32, ...).
TEST(ErrnoCodes, EachConditionKeepsItsOwnText) {
    TempFolder folder;
    const std::string missingFile = folder.file("missing.wad");
    const std::vector<std::pair<int, std::string>> table = {
        {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},  {EPERM, "File access denied"},
        {EROFS, "File access denied"},   {EISDIR, "File access denied"},
        {ETXTBSY, "File access denied"}, {ENOTDIR, "Invalid filename"},
        {ENOSPC, "I/O error 112"},       {EDQUOT, "I/O error 112"},
        {EFBIG, "I/O error 112"},        {ENAMETOOLONG, "I/O error 206"},
        {EIO, "I/O error 1117"},         {EBADF, "I/O error 6"},
        {ENOMEM, "I/O error 8"},         {ENXIO, "I/O error 21"},
        {ENODEV, "I/O error 21"},        {ENOMEDIUM, "I/O error 21"},
        {EAGAIN, "I/O error 32"},        {EEXIST, "I/O error 80"},
        {EINVAL, "I/O error 87"},        {EOVERFLOW, "I/O error 87"},
        {ESPIPE, "I/O error 132"},       {EBUSY, "I/O error 170"},
        {ELOOP, "I/O error 1921"},       {EPROTO, "I/O error 31"},  // any other: a general failure
    };
    for (const auto& [errnoValue, text] : table)
        EXPECT_EQ(file_error::text(file_error::codeForErrno(errnoValue, missingFile)), text)
            << std::strerror(errnoValue);
    EXPECT_EQ(file_error::codeForErrno(ENOENT, missingFile), 2);
    EXPECT_EQ(file_error::codeForErrno(ENOENT, folder.file("no-folder/missing.wad")), 3);
    // Errno 5 is EIO: it must not read as "File access denied".
    EXPECT_NE(file_error::text(file_error::codeForErrno(5, missingFile)), "File access denied");
}

TEST(CheckedFile, OpeningFailsWithTheCauseText) {
    TempFolder folder;
    struct Row {
        const char* what;
        std::string path;
        int code;
    };
    const std::vector<Row> rows = {
        {"missing file", folder.file("missing.wad"), 2},
        {"missing folder", folder.file("none/missing.wad"), 3},
        {"a file as folder", "/dev/null/missing.wad", 3},
        {"a folder", folder.path().string(), 5},
        {"name too long", folder.file(std::string(300, 'n')), 206},
    };
    for (const Row& row : rows) {
        CheckedFile file;
        file.assign(row.path);
        EXPECT_EQ(codeOf([&] { file.openForReading(); }), row.code) << row.what;
        EXPECT_FALSE(file.isOpen()) << row.what;
    }
}

TEST(CheckedFile, CreatingFailsWithTheCauseText) {
    TempFolder folder;
    const std::vector<std::pair<std::string, int>> rows = {
        {folder.file("none/target.wav"), 3},
        {folder.withSeparator(), 5},
        {folder.file(std::string(300, 'n')), 206},
    };
    for (const auto& [path, code] : rows) {
        CheckedFile file;
        file.assign(path);
        EXPECT_EQ(codeOf([&] { file.createForWriting(); }), code) << path;
    }
}

TEST(CheckedFile, AccessDeniedWhereTheSystemRefusesWriting) {
    // Root passes any permission bits, but a file of the kernel's that has no writer is refused
    // to everybody.
    std::string path = "/sys/kernel/notes";
    TempFolder folder;
    if (::geteuid() != 0) {
        path = folder.file("locked");
        writeWholeFile(path, {'x'});
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    }
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not on this machine";
    CheckedFile file;
    file.assign(path);
    EXPECT_EQ(codeOf([&] { file.createForWriting(); }), 5);
}

TEST(CheckedFile, StepsOnAFileThatIsNotOpenFail) {
    CheckedFile file;
    char byte = 0;
    EXPECT_EQ(codeOf([&] { file.seek(0); }), 103);
    EXPECT_EQ(codeOf([&] { file.readExact(&byte, 1); }), 103);
    EXPECT_EQ(codeOf([&] { file.writeExact(&byte, 1); }), 103);
    EXPECT_EQ(codeOf([&] { file.close(); }), 103);
}

TEST(CheckedFile, ReadsExactCountsAndRefusesShortOnes) {
    TempFolder folder;
    const std::string path = folder.file("data");
    writeWholeFile(path, {'a', 'b', 'c', 'd', 'e'});
    CheckedFile file;
    file.assign(path);
    file.openForReading();
    EXPECT_EQ(file.size(), 5u);

    char got[4] = {};
    file.seek(1);
    file.readExact(got, 3);
    EXPECT_EQ(std::string(got, 3), "bcd");
    file.seek(3);
    EXPECT_EQ(codeOf([&] { file.readExact(got, 3); }), 100);
    // A position past the end can be set; reading there is what fails.
    file.seek(100);
    EXPECT_EQ(codeOf([&] { file.readExact(got, 1); }), 100);
    EXPECT_EQ(codeOf([&] { file.seek(-1); }), 131);
    file.close();
    EXPECT_FALSE(file.isOpen());
}

TEST(CheckedFile, CreateReplacesAndWritesEverything) {
    TempFolder folder;
    const std::string path = folder.file("target");
    writeWholeFile(path, std::vector<char>(1000, 'o'));
    const std::vector<char> data = {'n', 'e', 'w'};
    CheckedFile file;
    file.assign(path);
    file.createForWriting();
    file.writeExact(data.data(), data.size());
    file.close();
    EXPECT_EQ(readWholeFile(path), data);
}

TEST(CheckedFile, FullDiskIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    CheckedFile file;
    file.assign("/dev/full");
    file.createForWriting();
    const std::vector<char> data(4096, 'x');
    EXPECT_EQ(codeOf([&] { file.writeExact(data.data(), data.size()); }), 112);
}

TEST(CheckedFile, RunningOutOfDescriptorsIsTooManyOpenFiles) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A sanitizer checks an object's type once, through a pipe; it has to happen while
    // descriptors are still to be had.
    ASSERT_EQ(codeOf([] { throw EInOutError(4); }), 4);
    // Every descriptor number up to the limit is taken, so the next open has none left.
    const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(spare, 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(spare);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    CheckedFile file;
    file.assign("/dev/null");
    const int code = codeOf([&] { file.openForReading(); });
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ::close(spare);
    EXPECT_EQ(code, 4);
}

TEST(CheckedFile, ABindingClosesItsDescriptorWhenItGoes) {
    TempFolder folder;
    const std::string path = folder.file("data");
    writeWholeFile(path, {'a'});
    const int before = openDescriptorCount();
    {
        CheckedFile file;
        file.assign(path);
        file.openForReading();
        CheckedFile moved = std::move(file);
        EXPECT_TRUE(moved.isOpen());
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(FilePaths, FolderPartKeepsItsSeparator) {
    EXPECT_EQ(extractFilePath("/opt/kesh/kesh"), "/opt/kesh/");
    EXPECT_EQ(extractFilePath("/kesh"), "/");
    EXPECT_EQ(extractFilePath("kesh"), "");
}

}  // namespace
