#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/files/checked_file.h"
#include "platform/files/errno_codes.h"
#include "platform/files/file_paths.h"
#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/size_limit_signal.h"
#include "tests/support/error_code_of.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_system_restrictions.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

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
        EXPECT_EQ(codeOf([&] { file.createExclusive(); }), code) << path;
    }
}

// Gives up, in this process, the capabilities that let root pass any permission bits.
bool giveUpPassingPermissions() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Gives up, in this process, the capability that lets root's writes keep set-user-ID.
bool giveUpKeepingSetUserId() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_FSETID);
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(CheckedFile, AccessDeniedWhereTheSystemRefusesWriting) {
    // A file created in a read-only folder of the test's own, by a process that may not pass its
    // permission bits: root gives that up in a child process first.
    TempFolder folder;
    const std::string locked = folder.file("locked");
    std::filesystem::create_directory(locked);
    const std::string path = locked + "/new";
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t opener = ::fork();
    ASSERT_GE(opener, 0);
    if (opener == 0) {
        ::close(result[0]);
        int code = -2;
        if (::geteuid() != 0 || giveUpPassingPermissions()) {
            CheckedFile file;
            file.assign(path);
            code = codeOf([&] { file.createExclusive(); });
        }
        ::_exit(::write(result[1], &code, sizeof code) == sizeof code ? 0 : 1);
    }
    ::close(result[1]);
    int code = -3;
    const bool told = ::read(result[0], &code, sizeof code) == sizeof code;
    ::close(result[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(opener, &status, 0), opener);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    ASSERT_TRUE(told);
    if (code == -2) GTEST_SKIP() << "root here cannot give up passing permission bits";
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

// An exclusive create never reuses a name, not even one a link holds that leads nowhere, and
// writes nothing through a link.
TEST(CheckedFile, CreatingExclusivelyRefusesEveryNameThatExists) {
    namespace fs = std::filesystem;
    TempFolder folder;
    writeWholeFile(folder.file("old"), {'o', 'l', 'd'});
    fs::create_symlink(folder.file("missing"), folder.file("dangling"));
    fs::create_symlink(folder.file("old"), folder.file("link"));
    fs::create_directory(folder.file("folder"));
    const auto before = folderSnapshot(folder.path());
    for (const char* name : {"old", "dangling", "link", "folder"}) {
        CheckedFile file;
        file.assign(folder.file(name));
        EXPECT_EQ(codeOf([&] { file.createExclusive(); }), 80) << name;
        EXPECT_FALSE(file.isOpen()) << name;
        EXPECT_EQ(folderSnapshot(folder.path()), before) << name;
    }
    CheckedFile fresh;
    fresh.assign(folder.file("fresh"));
    fresh.createExclusive();
    fresh.writeExact("new", 3);
    fresh.close();
    EXPECT_EQ(readWholeFile(folder.file("fresh")), (std::vector<char>{'n', 'e', 'w'}));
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

TEST(CheckedFile, AShorterReplacementLeavesNothingOfTheOldFile) {
    TempFolder folder;
    const std::string path = folder.file("target");
    writeWholeFile(path, std::vector<char>(1000, 'o'));
    const std::vector<char> data = {'n', 'e', 'w'};
    ReplacingFile file(path);
    file.writeExact(data.data(), data.size());
    file.commit();
    EXPECT_EQ(readWholeFile(path), data);
}

// A disk that fills up while the file is written: every write fails with ENOSPC, as on the
// always-full device, in a child process.
TEST(CheckedFile, FullDiskIsReported) {
    TempFolder folder;
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(result[0]);
        int code = -2;
        CheckedFile file;
        file.assign(folder.file("full"));
        if (codeOf([&] { file.createExclusive(); }) == -1 && failSystemCall(SYS_pwrite64, ENOSPC)) {
            const std::vector<char> data(4096, 'x');
            code = codeOf([&] { file.writeExact(data.data(), data.size()); });
        }
        ::_exit(::write(result[1], &code, sizeof code) == sizeof code ? 0 : 1);
    }
    ::close(result[1]);
    int code = -3;
    const bool told = ::read(result[0], &code, sizeof code) == sizeof code;
    ::close(result[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(told);
    if (code == -2) GTEST_SKIP() << "this system cannot make a system call fail";
    EXPECT_EQ(code, 112);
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

// Whether the system the tests run on lets a file's mode and owner be set (FAT has none).
bool modesCanBeSet() { return activeFileSystemRestriction() != FileSystemRestriction::fatFeatures; }

// Whether the tests may give a file a second name.
bool hardLinksWork() { return activeFileSystemRestriction() != FileSystemRestriction::fatFeatures; }

// What a file that runs starts with.
std::vector<char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
const std::vector<char> kElfStart =
    bytesOf(std::string("\x7f"
                        "ELF\x02\x01\x01",
                        7));
const std::vector<char> kScriptStart = bytesOf("#!/bin/sh\nexit 0\n");
const std::vector<char> kSoundStart = bytesOf(std::string("RIFF\x24\0\0\0WAVEfmt ", 16));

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
    if (modesCanBeSet()) {
        EXPECT_EQ(std::filesystem::status(target()).permissions(),
                  static_cast<std::filesystem::perms>(0600));
    }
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
    const auto oldFile = [](const std::string& path, fs::perms mode,
                            const std::vector<char>& bytes = {'o', 'l', 'd'}) {
        writeWholeFile(path, bytes);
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
        {"a program", [&](const std::string& at) { oldFile(at, fs::perms(0755), kElfStart); }, 5},
        {"a script's marker alone",
         [&](const std::string& at) { oldFile(at, fs::perms(0755), bytesOf("#!")); }, 5},
        {"a script executable by others only",
         [&](const std::string& at) { oldFile(at, fs::perms(0641), kScriptStart); }, 5},
        {"a script on a file system that shows every file executable",
         [&](const std::string& at) { oldFile(at, fs::perms(0777), kScriptStart); }, 5},
        {"a read-only file", [&](const std::string& at) { oldFile(at, fs::perms(0444)); }, 5},
        {"the protected file", [&](const std::string& at) { fs::create_hard_link(outside(), at); },
         5, withOptions([&](ReplacingFile::Options& options) {
             options.protectedFile = FileIdentity{protectedFile.st_dev, protectedFile.st_ino};
         })},
        {"an existing file, not to be replaced",
         [&](const std::string& at) { oldFile(at, fs::perms(0644)); }, 80, kKeepExisting},
        // Whatever has the name is there, and is kept as it is.
        {"a dangling link, not to be replaced",
         [&](const std::string& at) { fs::create_symlink(folder_.file("outside/new"), at); }, 80,
         kKeepExisting},
        {"a folder, not to be replaced", [](const std::string& at) { fs::create_directory(at); },
         80, kKeepExisting},
        {"a FIFO, not to be replaced", [](const std::string& at) { ::mkfifo(at.c_str(), 0666); },
         80, kKeepExisting},
        {"a missing folder", [](const std::string&) {}, 3},
    };
    for (const Row& row : rows) {
        if (!hardLinksWork() && std::string(row.what) == "the protected file") continue;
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
    kesh::failWritesPastTheSizeLimit();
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
           restriction == FileSystemRestriction::noProc ||
           restriction == FileSystemRestriction::fatFeatures ||
           restriction == FileSystemRestriction::nfsFeatures;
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

// An execute bit alone makes no program: FAT, exFAT and NTFS drives show every file as
// executable, and a sound there is replaced as anywhere else, keeping its mode.
TEST_F(ReplacingFileTest, FilesThatWouldNotRunAreReplacedWhateverTheirMode) {
    namespace fs = std::filesystem;
    struct Row {
        const char* what;
        std::vector<char> bytes;
        unsigned mode;
    };
    const std::vector<Row> rows = {
        {"a sound with every execute bit", kSoundStart, 0777},
        {"a sound executable by its owner", kSoundStart, 0744},
        {"an empty file with execute bits", {}, 0755},
        {"a single '#'", {'#'}, 0755},
        {"the start of an ELF header cut short", {'\x7f', 'E', 'L'}, 0755},
        {"a script's marker further in", bytesOf(" #!/bin/sh\n"), 0700},
    };
    for (const Row& row : rows) {
        writeWholeFile(target(), row.bytes);
        fs::permissions(target(), static_cast<fs::perms>(row.mode));
        replace(target(), bytes_);
        EXPECT_EQ(readWholeFile(target()), bytes_) << row.what;
        if (modesCanBeSet()) {
            EXPECT_EQ(fs::status(target()).permissions(), static_cast<fs::perms>(row.mode))
                << row.what;
        }
        EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u) << row.what;
    }
}

// The file that takes an old one's place has its owner, group and every mode bit, where the
// process may give them (only root gives a file away).
TEST_F(ReplacingFileTest, AReplacedFileKeepsItsOwnerGroupAndModeBits) {
    if (!modesCanBeSet()) GTEST_SKIP() << "this file system has no modes to keep";
    struct Row {
        const char* what;
        unsigned mode;
        bool otherOwner;
        bool otherGroup = otherOwner;
    };
    const std::vector<Row> rows = {
        {"set-group-ID", 02664, false},
        {"set-user-ID", 04644, false},
        {"sticky", 01640, false},
        // A change of owner clears set-user-ID and set-group-ID: the mode comes after it.
        {"set-user-ID and set-group-ID of another owner", 06666, true},
        {"another owner and group", 0666, true},
        {"the owner's own, of another group", 0664, false, true},
    };
    const bool root = ::geteuid() == 0;
    for (const Row& row : rows) {
        if (row.otherGroup && !root) continue;
        writeWholeFile(target(), kSoundStart);
        if (row.otherOwner || row.otherGroup) {
            ASSERT_EQ(
                ::chown(target().c_str(), row.otherOwner ? 1234 : static_cast<uid_t>(-1), 5678), 0);
        }
        ASSERT_EQ(::chmod(target().c_str(), row.mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(target().c_str(), &before), 0);
        replace(target(), bytes_);
        struct stat after {};
        ASSERT_EQ(::stat(target().c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << row.what;
        EXPECT_EQ(after.st_mode & 07777, row.mode) << row.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << row.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << row.what;
        EXPECT_EQ(readWholeFile(target()), bytes_) << row.what;
        std::filesystem::remove(target());
    }
}

// A write by a process that may not keep set-user-ID (any user's but root's) clears it: the new
// file has the mode it keeps once its last byte is in.
TEST_F(ReplacingFileTest, EveryUsersReplacementKeepsTheModeBits) {
    if (!modesCanBeSet()) GTEST_SKIP() << "this file system has no modes to keep";
    const std::vector<std::pair<const char*, unsigned>> rows = {
        {"set-user-ID", 04644},
        {"set-user-ID and sticky", 05600},
        {"set-group-ID", 02664},
    };
    for (const auto& [what, mode] : rows) {
        writeWholeFile(target(), kSoundStart);
        ASSERT_EQ(::chmod(target().c_str(), mode), 0);
        int result[2];
        ASSERT_EQ(::pipe(result), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(result[0]);
            int code = -2;
            if (::geteuid() != 0 || giveUpKeepingSetUserId())
                code = codeOf([&] { replace(target(), bytes_); });
            ::_exit(::write(result[1], &code, sizeof code) == sizeof code ? 0 : 1);
        }
        ::close(result[1]);
        int code = -3;
        const bool told = ::read(result[0], &code, sizeof code) == sizeof code;
        ::close(result[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(told) << what;
        if (code == -2) GTEST_SKIP() << "root here cannot give up keeping set-user-ID";
        EXPECT_EQ(code, -1) << what;
        struct stat after {};
        ASSERT_EQ(::stat(target().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode) << what;
        EXPECT_EQ(readWholeFile(target()), bytes_) << what;
        std::filesystem::remove(target());
    }
}

// A replaced file with an execute bit may be given bytes that run (a pack's entry is any bytes):
// it keeps its mode but set-user-ID and set-group-ID, which would run them with the rights of its
// owner or group.
TEST_F(ReplacingFileTest, AFileWithExecuteBitsLosesSetUserIdAndSetGroupId) {
    if (!modesCanBeSet()) GTEST_SKIP() << "this file system has no modes to keep";
    struct Row {
        const char* what;
        unsigned before;
        unsigned after;
    };
    const std::vector<Row> rows = {
        {"set-user-ID, executable by all", 04755, 0755},
        {"set-group-ID, executable by the group", 02750, 0750},
        {"both, executable by others only", 06701, 0701},
        {"set-group-ID and sticky, executable by the owner", 03744, 01744},
        {"set-group-ID, executable by the group only", 02670, 0670},
        {"set-user-ID, executable by others only", 04641, 0641},
        {"set-group-ID without execute bits", 02664, 02664},
    };
    for (const Row& row : rows) {
        writeWholeFile(target(), kSoundStart);
        ASSERT_EQ(::chmod(target().c_str(), row.before), 0);
        replace(target(), kElfStart);
        struct stat after {};
        ASSERT_EQ(::stat(target().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, row.after) << row.what;
        EXPECT_EQ(readWholeFile(target()), kElfStart) << row.what;
        std::filesystem::remove(target());
    }
}

// The value of the extended attribute `name` of `path`, or nothing.
std::optional<std::string> attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(got));
    return value;
}

// An access ACL in the kernel's form: the owner may read and write, user 4242 and the owning
// group read, nobody else anything.
std::string accessAcl() {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4);  // the format's version
    const struct {
        std::uint16_t tag, perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, ~0u}, {0x02, 4, 4242}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.perm, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// The ACL, which narrows what the mode says, and the user's own attributes stay with the file.
TEST_F(ReplacingFileTest, AReplacedFileKeepsItsAclAndUserAttributes) {
    if (!modesCanBeSet()) GTEST_SKIP() << "this file system keeps no attributes";
    writeWholeFile(target(), kSoundStart);
    ::chmod(target().c_str(), 0664);
    const std::string acl = accessAcl();
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"user.kesh.note", "bell, edited"},
        {"user.empty", ""},
        {"user.binary", std::string("\0\x01\xff", 3)},
    };
    for (const auto& [name, value] : attributes)
        if (::lsetxattr(target().c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            GTEST_SKIP() << "the test folder's file system keeps no user attributes";
    const bool aclSet =
        ::lsetxattr(target().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    struct stat before {};
    ASSERT_EQ(::stat(target().c_str(), &before), 0);
    replace(target(), bytes_);
    EXPECT_EQ(readWholeFile(target()), bytes_);
    for (const auto& [name, value] : attributes)
        EXPECT_EQ(attribute(target(), name.c_str()), value) << name;
    if (aclSet) {
        EXPECT_EQ(attribute(target(), "system.posix_acl_access"), acl);
        struct stat after {};
        ASSERT_EQ(::stat(target().c_str(), &after), 0);
        // The group's bits are the ACL's mask: read only, as before.
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(before.st_mode & 07777, 0640u);
    }
}

// The user and group a child process takes to write as a user who owns nothing of the test's.
constexpr uid_t kNobody = 65534;

// Runs `step` in a child process as user and group kNobody, also in the groups `groups`, from
// the folder `folder`, which the step reaches by relative paths whatever the folders above it
// allow; the file-error code it threw, -1 when none, -2 when this process cannot become another
// user (only root can).
int codeAsAnotherUser(const std::string& folder, const std::vector<gid_t>& groups,
                      const std::function<void()>& step) {
    int result[2];
    if (::pipe(result) != 0) return -3;
    const pid_t child = ::fork();
    if (child < 0) return -3;
    if (child == 0) {
        ::close(result[0]);
        int code = -2;
        if (::geteuid() == 0 && ::chdir(folder.c_str()) == 0 &&
            ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(kNobody) == 0 &&
            ::setuid(kNobody) == 0 && ::geteuid() == kNobody)
            code = codeOf(step);
        ::_exit(::write(result[1], &code, sizeof code) == sizeof code ? 0 : 1);
    }
    ::close(result[1]);
    int code = -3;
    if (::read(result[0], &code, sizeof code) != sizeof code) code = -3;
    ::close(result[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -3;
    return code;
}

// A user who may not give a file away replaces another user's file: it becomes theirs, with the
// old group where they are in it, and keeps its mode and attributes all the same.
TEST_F(ReplacingFileTest, AReplacementThatMayNotKeepTheOwnerKeepsTheRest) {
    if (!modesCanBeSet()) GTEST_SKIP() << "this file system has no owners to keep";
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file to replace";
    constexpr gid_t kTheirs = 4242;
    struct Row {
        const char* what;
        gid_t group;                  // the old file's group; its owner is root
        std::vector<gid_t> inGroups;  // the writer's groups besides its own
        unsigned mode;
        gid_t keptGroup;
    };
    const std::vector<Row> rows = {
        {"neither owner nor group may be kept", 0, {}, 0666, kNobody},
        {"the group may be kept, the owner not", kTheirs, {kTheirs}, 0664, kTheirs},
        {"the group may be kept, with set-group-ID", kTheirs, {kTheirs}, 02664, kTheirs},
        {"a group the writer is not in", kTheirs, {}, 0646, kNobody},
    };
    std::filesystem::permissions(folder_.path(), static_cast<std::filesystem::perms>(0711));
    ASSERT_EQ(::chown(folder_.file("in").c_str(), kNobody, kNobody), 0);
    for (const Row& row : rows) {
        writeWholeFile(target(), kSoundStart);
        ASSERT_EQ(::chown(target().c_str(), 0, row.group), 0) << row.what;
        ASSERT_EQ(::chmod(target().c_str(), row.mode), 0) << row.what;
        const bool noted = ::lsetxattr(target().c_str(), "user.kesh.note", "bell", 4, 0) == 0;
        const int code = codeAsAnotherUser(folder_.path(), row.inGroups,
                                           [&] { replace("in/target.wav", bytes_); });
        if (code == -2) GTEST_SKIP() << "root here cannot become another user";
        EXPECT_EQ(code, -1) << row.what;
        struct stat after {};
        ASSERT_EQ(::stat(target().c_str(), &after), 0);
        EXPECT_EQ(readWholeFile(target()), bytes_) << row.what;
        EXPECT_EQ(after.st_uid, kNobody) << row.what;
        EXPECT_EQ(after.st_gid, row.keptGroup) << row.what;
        EXPECT_EQ(after.st_mode & 07777, row.mode) << row.what;
        if (noted) {
            EXPECT_EQ(attribute(target(), "user.kesh.note"), "bell") << row.what;
        }
        EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u) << row.what;
        std::filesystem::remove(target());
    }
}

// A file with an execute bit that its user cannot read may hold a program: it is not replaced.
TEST_F(ReplacingFileTest, AnExecutableFileTheUserCannotReadIsRefused) {
    if (!modesCanBeSet()) GTEST_SKIP() << "this file system has no modes to keep a file unread";
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file another user cannot read";
    constexpr gid_t kTheirs = 4242;
    struct Row {
        const char* what;
        uid_t owner;
        gid_t group;
        unsigned mode;
    };
    const std::vector<Row> rows = {
        {"the writer's own, to write and run only", kNobody, kNobody, 0300},
        {"its group's, to write and run only", 0, kTheirs, 0730},
        {"anyone's, to write and run only", 0, 0, 0773},
    };
    std::filesystem::permissions(folder_.path(), static_cast<std::filesystem::perms>(0711));
    ASSERT_EQ(::chown(folder_.file("in").c_str(), kNobody, kNobody), 0);
    for (const Row& row : rows) {
        writeWholeFile(target(), kSoundStart);
        ASSERT_EQ(::chown(target().c_str(), row.owner, row.group), 0) << row.what;
        ASSERT_EQ(::chmod(target().c_str(), row.mode), 0) << row.what;
        const auto before = folderSnapshot(folder_.path());
        const int code =
            codeAsAnotherUser(folder_.path(), {kTheirs}, [&] { replace("in/target.wav", bytes_); });
        if (code == -2) GTEST_SKIP() << "root here cannot become another user";
        EXPECT_EQ(code, 5) << row.what;
        EXPECT_EQ(folderSnapshot(folder_.path()), before) << row.what;
        EXPECT_EQ(readWholeFile(target()), kSoundStart) << row.what;
        std::filesystem::remove(target());
    }
}

// A writer killed between naming its new file and renaming it leaves it; the next write into
// that folder removes such files once they are a minute old, and nothing else.
TEST_F(ReplacingFileTest, LeftoversOfKilledWritersAreRemovedByTheNextWrite) {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    struct Row {
        const char* name;
        std::function<void(const std::string&)> make;
        bool old;
        bool removed;
    };
    const auto file = [](const std::string& at) { writeWholeFile(at, {'l', 'e', 'f', 't'}); };
    std::vector<Row> rows = {
        {".kesh-a1B2c3.tmp", file, true, true},
        {".kesh-zzzzzz.tmp", file, true, true},
        {".kesh-n3wone.tmp", file, false, false},
        {".kesh-abcde.tmp", file, true, false},
        {".kesh-abcdefg.tmp", file, true, false},
        {".kesh-ab-cde.tmp", file, true, false},
        {"kesh-abcdef.tmp", file, true, false},
        {".kesh-abcdef.tmp~", file, true, false},
        {".kesh-abcdef.wav", file, true, false},
        {".kesh-l1nked.tmp", [this](const std::string& at) { fs::create_symlink(outside(), at); },
         true, false},
        {".kesh-d4ngle.tmp",
         [this](const std::string& at) { fs::create_symlink(folder_.file("outside/gone"), at); },
         true, false},
        {".kesh-f0lder.tmp", [](const std::string& at) { fs::create_directory(at); }, true, false},
        {".kesh-f1f0ff.tmp", [](const std::string& at) { ::mkfifo(at.c_str(), 0644); }, true,
         false},
        // A killed run's staging folder: empty, or with leftovers of its own in it.
        {".kesh-staging-a1B2c3", [](const std::string& at) { fs::create_directory(at); }, true,
         true},
        {".kesh-staging-h0ld5x",
         [&file](const std::string& at) {
             fs::create_directory(at);
             file(at + "/.kesh-z9y8x7.tmp");
             timespec times[2] = {{0, UTIME_NOW}, {std::time(nullptr) - 120, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (at + "/.kesh-z9y8x7.tmp").c_str(), times, 0), 0);
         },
         true, true},
        {".kesh-staging-n3w0ne", [](const std::string& at) { fs::create_directory(at); }, false,
         false},
        // What is not the program's own in it keeps a folder, and the folder keeps it.
        {".kesh-staging-y0urs1",
         [&file](const std::string& at) {
             fs::create_directory(at);
             file(at + "/notes.txt");
         },
         true, false},
        {".kesh-staging-abcde", [](const std::string& at) { fs::create_directory(at); }, true,
         false},
        {".kesh-staging-f1le00", file, true, false},
        {".kesh-staging-l1nked",
         [this](const std::string& at) { fs::create_symlink(folder_.file("outside"), at); }, true,
         false},
    };
    // In a folder several users write to, another user's leftover is theirs to remove. Only root
    // can give a file away to make one.
    if (::geteuid() == 0)
        rows.push_back({".kesh-th3irs.tmp",
                        [&file](const std::string& at) {
                            file(at);
                            ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0) << at;
                        },
                        true, false});
    const auto old = fs::file_time_type::clock::now() - 2min;
    // What a link leads to is old too: only the link's own name is looked at.
    fs::last_write_time(outside(), old);
    for (const Row& row : rows) {
        const std::string at = folder_.file(std::string("in/") + row.name);
        row.make(at);
        if (row.old) {
            // The link itself is made old, not what it names.
            timespec times[2] = {{0, UTIME_NOW}, {std::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << at;
        }
    }
    // A leftover in another folder is not this write's to remove.
    writeWholeFile(folder_.file("outside/.kesh-0ther0.tmp"), {'x'});
    fs::last_write_time(folder_.file("outside/.kesh-0ther0.tmp"), old);
    const auto outsideBefore = folderSnapshot(folder_.file("outside"));

    replace(target(), bytes_);
    for (const Row& row : rows)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder_.file(std::string("in/") + row.name))),
                  !row.removed)
            << row.name;
    EXPECT_TRUE(fs::exists(folder_.file("in/.kesh-staging-y0urs1/notes.txt")));
    EXPECT_EQ(readWholeFile(target()), bytes_);
    EXPECT_EQ(folderSnapshot(folder_.file("outside")), outsideBefore);
}

// Without RENAME_NOREPLACE, and without a second name to fall back on (FAT), a write that must
// not replace still takes a free name; an existing one fails with the file-exists error.
TEST_F(ReplacingFileTest, AFreeNameIsTakenWithoutReplacingAnything) {
    for (const bool durable : {false, true}) {
        ReplacingFile::Options options = kKeepExisting;
        options.durable = durable;
        replace(target(), bytes_, options);
        EXPECT_EQ(readWholeFile(target()), bytes_) << durable;
        EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u) << durable;
        writeWholeFile(target(), {'k', 'e', 'p', 't'});
        // At once, before a byte of what would not be kept is written.
        EXPECT_EQ(codeOf([&] { ReplacingFile refused(target(), options); }), 80) << durable;
        EXPECT_EQ(codeOf([&] { replace(target(), {'n'}, options); }), 80) << durable;
        EXPECT_EQ(readWholeFile(target()), bytesOf("kept")) << durable;
        EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u) << durable;
        std::filesystem::remove(target());
    }
}

// A late write error at the new file's close (NFS and FUSE report one there) or a flush to the
// disk that fails fails the write, and the target stays as it was. The failure is brought about
// in a child process, whose system calls fail from the moment before the commit.
TEST_F(ReplacingFileTest, AFailingCloseOrFlushLeavesTheTargetAsItWas) {
    struct Row {
        const char* what;
        long call;
        bool durable;
        bool targetExists;
        bool replaceExisting;
    };
    const std::vector<Row> rows = {
        {"close over a file", SYS_close, false, true, true},
        {"close into a free name", SYS_close, false, false, true},
        {"close into a name not to be replaced", SYS_close, false, false, false},
        {"flush over a file", SYS_fdatasync, true, true, true},
        {"flush into a free name", SYS_fdatasync, true, false, false},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(target());
        if (row.targetExists) writeWholeFile(target(), {'o', 'l', 'd'});
        const auto before = folderSnapshot(folder_.path());
        int result[2];
        ASSERT_EQ(::pipe(result), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(result[0]);
            int code = -2;
            try {
                ReplacingFile::Options options;
                options.durable = row.durable;
                options.replaceExisting = row.replaceExisting;
                ReplacingFile file(target(), options);
                file.writeExact(bytes_.data(), bytes_.size());
                if (failSystemCall(row.call, EIO)) code = codeOf([&] { file.commit(); });
            } catch (...) {
            }
            ::_exit(::write(result[1], &code, sizeof code) == sizeof code ? 0 : 1);
        }
        ::close(result[1]);
        int code = -3;
        const bool told = ::read(result[0], &code, sizeof code) == sizeof code;
        ::close(result[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(told) << row.what;
        if (code == -2) GTEST_SKIP() << "this system cannot make a system call fail";
        EXPECT_EQ(code, 1117) << row.what;
        EXPECT_EQ(folderSnapshot(folder_.path()), before) << row.what;
    }
}

// A mode the new file cannot be given, for a reason other than "may not" or "cannot hold", fails
// the replacement before a byte is written and leaves the folder as it was: where there are no
// unnamed files, the new file's hidden name goes too. The failure is brought about in a child.
TEST_F(ReplacingFileTest, AFailedAttributeCopyLeavesNothingBehind) {
    if (!modesCanBeSet()) GTEST_SKIP() << "the system under test keeps no modes";
    writeWholeFile(target(), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(target().c_str(), 0640), 0);
    const auto before = folderSnapshot(folder_.path());
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(result[0]);
        int code = -2;
        if (failSystemCall(SYS_fchmod, EIO))
            code = codeOf([&] { ReplacingFile file(target(), ReplacingFile::Options{}); });
        ::_exit(::write(result[1], &code, sizeof code) == sizeof code ? 0 : 1);
    }
    ::close(result[1]);
    int code = -3;
    const bool told = ::read(result[0], &code, sizeof code) == sizeof code;
    ::close(result[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(told);
    if (code == -2) GTEST_SKIP() << "this system cannot make a system call fail";
    EXPECT_EQ(code, 1117);
    EXPECT_EQ(folderSnapshot(folder_.path()), before);
}

// A file made again on every use (the preview file) takes the old one's place by swapping names
// with it, and the old one goes: nothing of it is left, under any name. A folder put under the
// name after the target was checked is left where it is, as a rename would leave it.
TEST_F(ReplacingFileTest, ADisposableFileTakesTheOldOnesPlaceAndTheOldOneGoes) {
    ReplacingFile::Options options;
    options.disposable = true;
    for (const bool existed : {true, false}) {
        std::filesystem::remove(target());
        if (existed) writeWholeFile(target(), {'o', 'l', 'd'});
        CheckedFile old;
        if (existed) {
            old.assign(target());
            old.openForReading();
        }
        replace(target(), bytes_, options);
        EXPECT_EQ(readWholeFile(target()), bytes_) << existed;
        EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u) << existed;
        if (existed) {
            struct stat info {};
            ASSERT_EQ(::fstat(old.descriptor(), &info), 0);
            EXPECT_EQ(info.st_nlink, 0u) << "the old file still has a name";
        }
    }
    writeWholeFile(target(), {'o', 'l', 'd'});
    {
        ReplacingFile file(target(), options);
        file.writeExact(bytes_.data(), bytes_.size());
        std::filesystem::remove(target());
        std::filesystem::create_directory(target());
        EXPECT_NE(codeOf([&] { file.commit(); }), 0);
    }
    EXPECT_TRUE(std::filesystem::is_directory(target()));
    EXPECT_EQ(folderSnapshot(folder_.file("in")).size(), 1u);
}

// The running program's own executable is never replaced, whatever its mode says.
TEST_F(ReplacingFileTest, TheRunningExecutableIsNeverReplaced) {
    namespace fs = std::filesystem;
    const std::string copy = folder_.file("in/runner");
    if (!fs::exists("/proc/self/exe")) GTEST_SKIP() << "no /proc to copy the test program from";
    writeWholeFile(copy, readWholeFile("/proc/self/exe"));
    fs::permissions(copy, static_cast<fs::perms>(0755));
    const auto before = readWholeFile(copy);
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        const char* argv[] = {copy.c_str(), "--replace-own-executable", nullptr};
        ::execv(copy.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(runner, &status, 0), runner);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 127) GTEST_SKIP() << "the test folder cannot run programs";
    // It took its own execute bits away first: only who it is protects it.
    EXPECT_EQ(fs::status(copy).permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(readWholeFile(copy), before);
}

TEST(FilePaths, FolderPartKeepsItsSeparator) {
    EXPECT_EQ(kesh::extractFilePath("/opt/kesh/kesh"), "/opt/kesh/");
    EXPECT_EQ(kesh::extractFilePath("/kesh"), "/");
    EXPECT_EQ(kesh::extractFilePath("kesh"), "");
}

}  // namespace
