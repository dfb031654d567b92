#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "checked_file.h"
#include "errno_codes.h"
#include "file_paths.h"
#include "file_size_limit.h"
#include "file_system_restrictions.h"
#include "folder_snapshot.h"
#include "open_descriptors.h"
#include "replacing_file.h"
#include "runtime_errors.h"
#include "size_limit_signal.h"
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
    TempFolder folder;
    const std::string pack = folder.file("pack.wad");
    writeWholeFile(pack, {'p'});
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
    file.assign(pack);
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

TEST(CheckedFile, OnlyRegularFilesAreOpenedForReadingAndNothingWaits) {
    TempFolder folder;
    const std::string fifo = folder.file("fifo.wad");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A socket cannot even be opened.
    const std::string socketPath = folder.file("socket.wad");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A FIFO with no writer would block an open for reading; a device reads as no file either.
    for (const std::string& path :
         {fifo, socketPath, std::string("/dev/null"), std::string("/dev/zero")}) {
        CheckedFile file;
        file.assign(path);
        EXPECT_EQ(codeOf([&] { file.openForReading(); }), 5) << path;
        EXPECT_FALSE(file.isOpen()) << path;
    }
    ::close(listening);
    // A link is followed to the regular file it names; that file's descriptor reads normally.
    writeWholeFile(folder.file("data"), {'a', 'b'});
    std::filesystem::create_symlink(folder.file("data"), folder.file("link"));
    CheckedFile file;
    file.assign(folder.file("link"));
    file.openForReading();
    char got[2] = {};
    file.readExact(got, 2);
    EXPECT_EQ(std::string(got, 2), "ab");
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("data").c_str(), &info), 0);
    EXPECT_EQ(file.identity(), (FileIdentity{info.st_dev, info.st_ino}));
}

ReplacingFile::Options withOptions(const std::function<void(ReplacingFile::Options&)>& set) {
    ReplacingFile::Options options;
    set(options);
    return options;
}
const ReplacingFile::Options kKeepExisting =
    withOptions([](ReplacingFile::Options& options) { options.replaceExisting = false; });

// A folder with the target's folder "in/" and a folder "outside/" that links may point into.
class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(folder_.file("in"));
        std::filesystem::create_directory(folder_.file("outside"));
        writeWholeFile(outside(), {'o', 'u', 't'});
    }

    std::string target() const { return folder_.file("in/target.wav"); }
    std::string outside() const { return folder_.file("outside/precious"); }

    // Replaces `path` with `bytes` in one go.
    void replace(const std::string& path, const std::vector<char>& bytes,
                 ReplacingFile::Options options = {}) {
        ReplacingFile file(path, options);
        file.writeExact(bytes.data(), bytes.size());
        file.commit();
    }

    TempFolder folder_;
    const std::vector<char> bytes_ = std::vector<char>(5000, 'n');
};

TEST_F(ReplacingFileTest, WritesNewFilesAndReplacesOldOnes) {
    const mode_t mask = ::umask(022);
    replace(target(), bytes_);
    EXPECT_EQ(readWholeFile(target()), bytes_);
    EXPECT_EQ(std::filesystem::status(target()).permissions(),
              static_cast<std::filesystem::perms>(0644));
    // A replaced file keeps its permission bits; the new bytes come in whole.
    std::filesystem::permissions(target(), static_cast<std::filesystem::perms>(0600));
    replace(target(), {'x'});
    EXPECT_EQ(readWholeFile(target()), std::vector<char>{'x'});
    EXPECT_EQ(std::filesystem::status(target()).permissions(),
              static_cast<std::filesystem::perms>(0600));
    ::umask(mask);
    // The longest name the folder takes still has room for a temporary file beside it.
    const std::string longest = folder_.file("in/" + std::string(255, 'l'));
    replace(longest, bytes_,
            withOptions([](ReplacingFile::Options& options) { options.durable = true; }));
    EXPECT_EQ(readWholeFile(longest), bytes_);
    EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 2u);
}

TEST_F(ReplacingFileTest, HostileTargetsAreRefusedAndNothingChanges) {
    namespace fs = std::filesystem;
    struct Row {
        const char* what;
        std::function<void(const std::string&)> make;
        int code;
        ReplacingFile::Options options = {};
    };
    const auto oldFile = [](const std::string& path, fs::perms mode) {
        writeWholeFile(path, {'o', 'l', 'd'});
        fs::permissions(path, mode);
    };
    struct stat protectedFile {};
    ASSERT_EQ(::stat(outside().c_str(), &protectedFile), 0);
    const std::vector<Row> rows = {
        {"a link to a file outside",
         [&](const std::string& at) { fs::create_symlink(outside(), at); }, 5},
        {"a dangling link",
         [&](const std::string& at) { fs::create_symlink(folder_.file("outside/new"), at); }, 5},
        {"a FIFO", [](const std::string& at) { ::mkfifo(at.c_str(), 0666); }, 5},
        {"a folder", [](const std::string& at) { fs::create_directory(at); }, 5},
        {"an executable", [&](const std::string& at) { oldFile(at, fs::perms(0755)); }, 5},
        {"executable by others only", [&](const std::string& at) { oldFile(at, fs::perms(0641)); },
         5},
        {"a read-only file", [&](const std::string& at) { oldFile(at, fs::perms(0444)); }, 5},
        {"the protected file", [&](const std::string& at) { fs::create_hard_link(outside(), at); },
         5, withOptions([&](ReplacingFile::Options& options) {
             options.protectedFile = FileIdentity{protectedFile.st_dev, protectedFile.st_ino};
         })},
        {"an existing file, not to be replaced",
         [&](const std::string& at) { oldFile(at, fs::perms(0644)); }, 80, kKeepExisting},
        {"a dangling link, not to be replaced",
         [&](const std::string& at) { fs::create_symlink(folder_.file("outside/new"), at); }, 5,
         kKeepExisting},
        {"a missing folder", [](const std::string&) {}, 3},
    };
    for (const Row& row : rows) {
        fs::remove_all(folder_.file("in"));
        fs::create_directory(folder_.file("in"));
        const std::string at =
            std::string(row.what) == "a missing folder" ? folder_.file("none/target") : target();
        row.make(at);
        const auto before = folderSnapshot(folder_.path());
        EXPECT_EQ(codeOf([&] { replace(at, bytes_, row.options); }), row.code) << row.what;
        EXPECT_EQ(folderSnapshot(folder_.path()), before) << row.what;
    }
}

TEST_F(ReplacingFileTest, AFileThatAppearsMeanwhileIsNotReplaced) {
    {
        ReplacingFile file(target(), kKeepExisting);
        file.writeExact(bytes_.data(), bytes_.size());
        writeWholeFile(target(), {'f', 'i', 'r', 's', 't'});
        EXPECT_EQ(codeOf([&] { file.commit(); }), 80);
    }
    EXPECT_EQ(readWholeFile(target()), (std::vector<char>{'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u);
    // Where files may be replaced, it is, as one that was there from the start.
    std::filesystem::remove(target());
    {
        ReplacingFile file(target());
        file.writeExact(bytes_.data(), bytes_.size());
        writeWholeFile(target(), {'f', 'i', 'r', 's', 't'});
        file.commit();
    }
    EXPECT_EQ(readWholeFile(target()), bytes_);
    EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u);
}

TEST_F(ReplacingFileTest, AFailedWriteLeavesTheOldFileAsItWas) {
    writeWholeFile(target(), {'o', 'l', 'd'});
    const auto before = folderSnapshot(folder_.path());
    // Stopped part way through the bytes, the write is short: "Disk full". Stopped before the
    // first byte, it fails outright with the system's code.
    failWritesPastTheSizeLimit();
    for (const auto& [limit, code] : {std::pair<rlim_t, int>{1000, 101}, {0, 112}}) {
        FileSizeLimit full(limit);
        EXPECT_EQ(codeOf([&] { replace(target(), bytes_); }), code) << limit;
        EXPECT_EQ(folderSnapshot(folder_.path()), before) << limit;
    }
    // A replacement given up before its commit leaves nothing behind either.
    {
        ReplacingFile abandoned(target());
        abandoned.writeExact(bytes_.data(), bytes_.size());
    }
    EXPECT_EQ(folderSnapshot(folder_.path()), before);
}

// Whether, on the system the tests run on, a new file has a hidden name of its own until its
// commit; where the system allows, it has no name at all until then.
bool namedUntilCommit() {
    const FileSystemRestriction restriction = activeFileSystemRestriction();
    return restriction == FileSystemRestriction::noUnnamedFiles ||
           restriction == FileSystemRestriction::noProc;
}

// What `after` holds that `before` does not.
std::vector<std::string> added(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
    std::vector<std::string> names;
    for (const auto& [name, seen] : after)
        if (before.count(name) == 0) names.push_back(name);
    return names;
}

// A writer killed part way leaves the folder as it was: nothing else removes what it leaves.
// Where the system has no unnamed files, what it leaves is its hidden temporary file.
TEST_F(ReplacingFileTest, AWriterKilledPartWayLeavesTheFolderAsItWas) {
    writeWholeFile(target(), {'o', 'l', 'd'});
    const auto before = folderSnapshot(folder_.path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        char wrote = 0;
        try {
            ReplacingFile file(target());
            file.writeExact(bytes_.data(), bytes_.size());
            wrote = 1;
            if (::write(ready[1], &wrote, 1) == 1) ::pause();
        } catch (...) {
        }
        if (::write(ready[1], &wrote, 1) != 1) ::_exit(2);
        ::_exit(1);
    }
    ::close(ready[1]);
    char wrote = 0;
    const bool told = ::read(ready[0], &wrote, 1) == 1;
    ::close(ready[0]);
    const auto during = folderSnapshot(folder_.path());
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(told && wrote == 1) << "the writer failed before it was killed";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const auto after = folderSnapshot(folder_.path());
    if (namedUntilCommit()) {
        const std::vector<std::string> left = added(before, after);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(std::regex_match(left[0], std::regex(R"(in/\.kesh-[A-Za-z0-9]{6}\.tmp)")))
            << left[0];
        EXPECT_TRUE(after == during);
    } else {
        EXPECT_EQ(added(before, during), std::vector<std::string>{});
        EXPECT_EQ(added(before, after), std::vector<std::string>{});
        EXPECT_TRUE(after == before);
    }
}

TEST(FilePaths, FolderPartKeepsItsSeparator) {
    EXPECT_EQ(extractFilePath("/opt/kesh/kesh"), "/opt/kesh/");
    EXPECT_EQ(extractFilePath("/kesh"), "/");
    EXPECT_EQ(extractFilePath("kesh"), "");
}

}  // namespace
