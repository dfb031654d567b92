// The file runtime's guarantees as Windows gives them: another program holding the target,
// read-only files, exclusive creation, names Windows cannot hold, long paths, identity, the
// in-place writer's lock, what counts as a program, and the leftover sweep.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_format.h"
#include "platform/files/checked_file.h"
#include "platform/files/file_status.h"
#include "platform/files/leftover_files.h"
#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/staging_folder.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/windows/child_program.h"

namespace {

using kesh::CheckedFile;
using kesh::EInOutError;
using kesh::ReplacingFile;

// The iterator promises no order, so tests that expect more than one name sort the result first.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// One whole replacement: open, write, commit. An error from any of the three steps reaches the
// test, so a caller that expects a throw does not learn which step refused.
void replaceWith(const std::string& target, const std::string& text,
                 ReplacingFile::Options options = {}) {
    ReplacingFile file(target, std::move(options));
    file.writeExact(text.data(), text.size());
    file.commit();
}

std::string textOf(const std::string& path) {
    const std::vector<char> bytes = readWholeFile(path);
    return {bytes.begin(), bytes.end()};
}

// ---- names Windows cannot hold as files

class InvalidNameTest : public testing::TestWithParam<std::string> {};

TEST_P(InvalidNameTest, IsRefusedAndNothingIsWritten) {
    TempFolder folder;
    // Joined as text: a path object takes "a:b" for a path on drive A.
    const std::string target = folder.withSeparator() + GetParam();
    try {
        replaceWith(target, "sound");
        FAIL() << "written";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "Invalid filename");
    }
    CheckedFile file;
    file.assign(target);
    EXPECT_THROW(file.createExclusive(), EInOutError);
    // Win32 drops a trailing dot or space, and a:b names a stream b of a file a. Such a name let
    // through would show up here as x or a, not under its own name, which is why the whole folder
    // is checked.
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// Device names are tried in either case, with an extension and with a space before it; then come
// names ending in a dot or space, and names with characters Windows forbids, a control character
// among them.
INSTANTIATE_TEST_SUITE_P(Windows, InvalidNameTest,
                         testing::Values("CON", "con", "aux.wav", "Nul.txt", "PRN", "COM1",
                                         "com9.wav", "LPT1", "lpt9.tmp", "CON .wav", "x.", "x ",
                                         "a<b", "a>b", "a|b", "a?b", "a*b", "a\"b", "a:b",
                                         "tab\tname",
                                         // Superscript digits count as digits there too, and
                                         // the console's own two names are devices.
                                         "COM\xC2\xB9", "lpt\xC2\xB3.wav", "Com\xC2\xB2 .txt",
                                         "CONIN$", "conout$.wav"));

class ValidNameTest : public testing::TestWithParam<std::string> {};

// The counterpart that keeps the refusal from going too far: a port name needs one digit from 1 to
// 9, so COM0 and COM10.wav are plain files, and so is a name that merely starts like a device, as
// console.wav does.
TEST_P(ValidNameTest, IsWritten) {
    TempFolder folder;
    replaceWith(folder.file(GetParam()), "sound");
    EXPECT_EQ(textOf(folder.file(GetParam())), "sound");
}

// Close to a device name, but none; and a name that is not ASCII.
INSTANTIATE_TEST_SUITE_P(Windows, ValidNameTest,
                         testing::Values("COM0", "COM10.wav", "console.wav", "x.y", ".x", "lpt.wav",
                                         "COM\xC2\xB9\xC2\xB9", "COM\xC2\xBD", "CONIN",
                                         "n\xC3\xA4me \xE2\x82\xAC.wav"));

// ---- a target another program holds open

struct Holding {
    const char* share;
    bool replaced;
};

class HeldTargetTest : public testing::TestWithParam<Holding> {};

TEST_P(HeldTargetTest, IsReplacedOnlyWhenTheHolderLetsOthersDelete) {
    TempFolder folder;
    const std::string target = folder.file("tempo.wav");
    writeWholeFile(target, {'o', 'l', 'd'});
    // The constructor returns once the child has reported its handle open, so the replacement
    // below cannot run ahead of it.
    HeldFile held(target, GetParam().share);
    if (GetParam().replaced) {
        replaceWith(target, "new");
        EXPECT_EQ(textOf(target), "new");
        // The holder still reads the bytes it opened.
        EXPECT_EQ(held.readAll(), "old");
    } else {
        EXPECT_THROW(replaceWith(target, "new"), EInOutError);
        EXPECT_EQ(textOf(target), "old");
    }
    // No new file of the program's is left beside it either way. (Wine's ReplaceFileW leaves a
    // temporary file of its own, rff*.tmp, when the holder refuses.)
    for (const std::string& name : namesIn(folder.path())) EXPECT_FALSE(name.starts_with(".kesh-"));
}

// Sharing writes is not enough: only the mode with delete in it lets the name pass to another file
// while the handle is open.
INSTANTIATE_TEST_SUITE_P(Windows, HeldTargetTest,
                         testing::Values(Holding{"read-write-delete", true}, Holding{"read", false},
                                         Holding{"read-write", false}));

// ---- read-only, exclusive creation, programs

TEST(WindowsFilesTest, ReadOnlyTargetIsRefusedAndKept) {
    TempFolder folder;
    const std::string target = folder.file("a.wav");
    writeWholeFile(target, {'o', 'l', 'd'});
    ASSERT_TRUE(::SetFileAttributesW(folder.path().wstring().append(L"\\a.wav").c_str(),
                                     FILE_ATTRIBUTE_READONLY));
    try {
        replaceWith(target, "new");
        FAIL() << "replaced";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
    }
    // The attribute is taken off again below, since DeleteFileW refuses a read-only file and
    // TempFolder's destructor would swallow that error.
    EXPECT_EQ(textOf(target), "old");
    ::SetFileAttributesW(folder.path().wstring().append(L"\\a.wav").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Two ways to demand a new name, createExclusive and a ReplacingFile that may not replace, must
// report the same error code and leave the first content alone.
TEST(WindowsFilesTest, ExclusiveCreationRefusesAnExistingName) {
    TempFolder folder;
    const std::string target = folder.file("a.wav");
    writeWholeFile(target, {'o', 'l', 'd'});
    CheckedFile file;
    file.assign(target);
    try {
        file.createExclusive();
        FAIL() << "created";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.code(), kesh::file_error::kFileExists);
    }
    ReplacingFile::Options options;
    options.replaceExisting = false;
    try {
        replaceWith(target, "new", options);
        FAIL() << "replaced";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.code(), kesh::file_error::kFileExists);
    }
    EXPECT_EQ(textOf(target), "old");
}

TEST(WindowsFilesTest, ANameThatAppearsBeforeTheNoReplaceRenameIsKept) {
    TempFolder folder;
    const std::string target = folder.file("a.wav");
    ReplacingFile::Options options;
    options.replaceExisting = false;
    // The target is free when replaceWith is called and is made by this hook on the way, as if
    // another program had taken the name in between.
    options.beforeNaming = [&] { writeWholeFile(target, {'o', 'l', 'd'}); };
    EXPECT_THROW(replaceWith(target, "new", options), EInOutError);
    // Only the hook writes this text, so the check also shows that it ran.
    EXPECT_EQ(textOf(target), "old");
    // One name alone: the temporary file with the new content must not stay behind.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a.wav"});
}

struct ProgramCase {
    const char* name;
    std::vector<char> start;
    bool program;
};

class ProgramFileTest : public testing::TestWithParam<ProgramCase> {};

// Two separate signs make a program: an extension such as .exe or .lnk in either case, whatever
// the content, or the bytes MZ at the start, whatever the name. Lower-case mz is no sign.
TEST_P(ProgramFileTest, OnlyAProgramIsRefused) {
    TempFolder folder;
    const std::string target = folder.file(GetParam().name);
    writeWholeFile(target, GetParam().start);
    if (GetParam().program) {
        EXPECT_THROW(replaceWith(target, "RIFF"), EInOutError);
        EXPECT_EQ(readWholeFile(target), GetParam().start);
    } else {
        replaceWith(target, "RIFF");
        EXPECT_EQ(textOf(target), "RIFF");
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ProgramFileTest,
                         testing::Values(ProgramCase{"tool.exe", {'R', 'I', 'F', 'F'}, true},
                                         ProgramCase{"tool.BAT", {'R', 'I', 'F', 'F'}, true},
                                         ProgramCase{"codec.dll", {'R', 'I', 'F', 'F'}, true},
                                         ProgramCase{"link.lnk", {'R', 'I', 'F', 'F'}, true},
                                         ProgramCase{"saver.scr", {'R', 'I', 'F', 'F'}, true},
                                         ProgramCase{"disguised.wav", {'M', 'Z', 0, 0}, true},
                                         ProgramCase{"sound.wav", {'R', 'I', 'F', 'F'}, false},
                                         ProgramCase{"mz.wav", {'m', 'z', 0, 0}, false}));

TEST(WindowsFilesTest, TheRunningProgramIsNeverReplaced) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::string path = std::filesystem::path(self).string();
    // The constructor itself must throw: this statement writes and commits nothing, so a refusal
    // that came as late as the commit would fail the test.
    EXPECT_THROW(ReplacingFile file(path), EInOutError);
}

// ---- long paths, identity, the lock

TEST(WindowsFilesTest, APathPast260CharactersIsWrittenAndRead) {
    TempFolder folder;
    std::string path = folder.path().string();
    // Each round adds 41 characters, a separator and 40 letters. A folder path of 60 reaches 265
    // in the fifth round and ends at 306 after the sixth, and the file name adds 10 more.
    while (path.size() < 300) {
        path += "\\" + std::string(40, 'd');
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + std::filesystem::path(path).wstring()).c_str(),
                                       nullptr));
    }
    const std::string target = path + "\\sound.wav";
    replaceWith(target, "long");
    CheckedFile file;
    file.assign(target);
    file.openForReading();
    char bytes[4] = {};
    file.readExact(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "long");
    EXPECT_EQ(kesh::statusOf(target, kesh::LinkHandling::Report).size, 4);
}

TEST(WindowsFilesTest, IdentityFollowsTheFileNotTheName) {
    TempFolder folder;
    writeWholeFile(folder.file("a"), {'a'});
    writeWholeFile(folder.file("b"), {'b'});
    // The new name comes first and the existing file second; afterwards a and c are two names of
    // one file.
    ASSERT_TRUE(::CreateHardLinkW(folder.path().wstring().append(L"\\c").c_str(),
                                  folder.path().wstring().append(L"\\a").c_str(), nullptr));
    const auto identity = [&](const char* name) {
        CheckedFile file;
        file.assign(folder.file(name));
        file.openForReading();
        return file.identity();
    };
    EXPECT_EQ(identity("a"), identity("c"));
    // Without this, an identity that is the same for every file would pass.
    EXPECT_NE(identity("a"), identity("b"));
    EXPECT_EQ(kesh::statusOf(folder.file("c"), kesh::LinkHandling::Follow).identity, identity("a"));
}

TEST(WindowsFilesTest, TheLockBindsLockersAndKeepsNoReaderOut) {
    TempFolder folder;
    writeWholeFile(folder.file("pack.wad"), {'p', 'a', 'c', 'k'});
    CheckedFile first;
    CheckedFile second;
    // Both handles belong to this one process, and still the second is refused below: the lock
    // goes with the handle, not with the process.
    for (CheckedFile* file : {&first, &second}) {
        file->assign(folder.file("pack.wad"));
        file->openForReading();
    }
    EXPECT_TRUE(first.tryLockExclusive());
    EXPECT_FALSE(second.tryLockExclusive());
    char bytes[4] = {};
    // A Windows byte-range lock stops reads of the locked bytes through other handles, so a lock
    // laid over these four would fail here.
    EXPECT_EQ(second.readAt(0, bytes, 4), 4u);
    first.close();
    EXPECT_TRUE(second.tryLockExclusive());
}

// ---- leftovers

TEST(WindowsFilesTest, AnAbandonedNewFileIsSweptAndAFreshOneKept) {
    TempFolder folder;
    writeWholeFile(folder.file(".kesh-old123.tmp"), {'x'});
    writeWholeFile(folder.file(".kesh-new123.tmp"), {'x'});
    // Written two minutes ago.
    const HANDLE old = ::CreateFileW(folder.path().wstring().append(L"\\.kesh-old123.tmp").c_str(),
                                     FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // FILETIME counts in steps of 100 nanoseconds, 10,000,000 to the second, so two minutes are
    // 1,200,000,000. The halves are joined into one 64-bit number so that the subtraction borrows
    // across them.
    ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= 120ull * 10'000'000;
    const FILETIME then{ticks.LowPart, ticks.HighPart};
    ASSERT_TRUE(::SetFileTime(old, nullptr, nullptr, &then));
    ::CloseHandle(old);
    // The handle above shares nothing, so it has to be closed by now or the old file could not be
    // deleted. An ordinary replacement in the same folder is what sets off the sweep.
    replaceWith(folder.file("a.wav"), "new");
    std::vector<std::string> names = namesIn(folder.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".kesh-new123.tmp", "a.wav"}));
}

// Makes the file or folder at `path` look written two minutes ago.
void ageTwoMinutes(const std::filesystem::path& path) {
    // The backup flag is what lets CreateFileW open a folder; the full sharing avoids a clash with
    // other handles.
    const HANDLE handle =
        ::CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= 120ull * 10'000'000;
    const FILETIME then{ticks.LowPart, ticks.HighPart};
    ASSERT_TRUE(::SetFileTime(handle, nullptr, nullptr, &then));
    ::CloseHandle(handle);
}

// A staging folder's files are read and written through their handles after their names are
// gone, and the folder goes once they are closed.
TEST(WindowsFilesTest, AStagingFoldersFilesLiveOnTheirHandles) {
    TempFolder folder;
    std::optional<kesh::StagingFolder> staging(std::in_place, folder.withSeparator());
    {
        CheckedFile file = staging->newFile();
        file.writeExact("staged", 6);
        char back[6] = {};
        EXPECT_EQ(file.readAt(0, back, sizeof back), sizeof back);
        EXPECT_EQ(std::string(back, sizeof back), "staged");
        const CheckedFile copy = file.duplicate();
        file.close();
        EXPECT_EQ(copy.readAt(0, back, sizeof back), sizeof back);
        EXPECT_EQ(std::string(back, sizeof back), "staged");
        ASSERT_EQ(namesIn(folder.path()).size(), 1u);
        EXPECT_TRUE(kesh::isStagingFolderName(namesIn(folder.path()).front()));
    }
    // The block above ends the life of copy first, as the folder can go only once the handles of
    // its files are closed.
    staging.reset();
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// The sweep removes a staging folder a killed run left, once it is old, and nothing else.
TEST(WindowsFilesTest, AnAbandonedStagingFolderIsSwept) {
    TempFolder folder;
    for (const char* name :
         {".kesh-staging-old123", ".kesh-staging-new123", ".kesh-staging-ful123"})
        std::filesystem::create_directory(folder.path() / name);
    // Written before the ageing, because making a file inside a folder renews the folder's own
    // last-write time.
    writeWholeFile(folder.file(".kesh-staging-ful123/notes.txt"), {'x'});
    ageTwoMinutes(folder.path() / ".kesh-staging-old123");
    ageTwoMinutes(folder.path() / ".kesh-staging-ful123");
    replaceWith(folder.file("a.wav"), "new");
    std::vector<std::string> names = namesIn(folder.path());
    std::sort(names.begin(), names.end());
    // The old empty folder is gone. The other two each miss one condition: ful123 is as old but
    // holds a file, new123 is empty but fresh.
    EXPECT_EQ(names,
              (std::vector<std::string>{".kesh-staging-ful123", ".kesh-staging-new123", "a.wav"}));
}

// ---- kesh-pack.exe with entries Windows cannot hold

TEST(WindowsFilesTest, KeshPackRefusesToExtractDeviceNamesAndWritesNothing) {
    TempFolder folder;
    PackBuilder pack;
    pack.entry(0, "CON", patternBytes(100, 1));
    pack.entry(1, "sounds\\aux.wav", patternBytes(100, 2));
    pack.entry(2, "x.", patternBytes(100, 3));
    pack.write(folder.file("pack.wad"));
    const std::string out = folder.file("out");
    std::filesystem::create_directory(out);
    // One run for each entry, so that a refusal of the first cannot hide how the others are
    // treated.
    for (const char* index : {"0", "1", "2"}) {
        const ProgramRun run =
            runProgram({KESH_PACK, "extract", "-o", out, folder.file("pack.wad"), index});
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Invalid filename"), std::string::npos) << run.output;
    }
    // Not even the sounds folder may have been made for the second entry.
    EXPECT_TRUE(namesIn(out).empty());
}

// Lines end as on POSIX in a pipe too: the output is binary, never text mode's CR LF.
TEST(WindowsFilesTest, KeshPackWritesBytesAsTheyAreToAPipe) {
    TempFolder folder;
    PackBuilder pack;
    // The escape ends at m, which is no hex digit, so the name holds the single byte E4.
    pack.entry(0, "n\xE4me.wav", patternBytes(100, 4));
    pack.write(folder.file("pack.wad"));
    const ProgramRun run = runProgram({KESH_PACK, "list", "--json", folder.file("pack.wad")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos);
    // The name's cp1252 byte E4 arrives as UTF-8.
    EXPECT_NE(run.output.find("n\xC3\xA4me.wav"), std::string::npos) << run.output;
}

}  // namespace

int main(int argc, char** argv) {
    // HeldFile starts this program with four arguments: its own path, --hold, the file and the
    // share mode. The check comes before GoogleTest is set up, so the child runs no tests and its
    // output carries nothing but holdFile's answers.
    if (argc == 4 && std::string(argv[1]) == "--hold") return holdFile(argv[2], argv[3]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
