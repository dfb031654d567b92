// The pack session's entry commands, with no window: what the window's preview and save and a
// hand-over write, under which name, and when the player is told to let go of its sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pack/entry_extraction.h"
#include "pack/pack_output.h"
#include "pack/pack_session.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

// A pack of four records: 0 and 1 hold data under plain names, 2 has none, 3 runs past the end;
// 5 and 6 are named with a folder and with Windows-1252 text; opened by a session whose
// program folder is "program/" in the test's folder.
class PackSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PackBuilder pack;
        pack.entry(0, "first.wav", patternBytes(5000, 0));
        pack.entry(1, "second.wav", patternBytes(300, 1));
        pack.record(2, "empty.wav", 0, 0);
        pack.record(3, "past.wav", 100, 40000);
        pack.entry(5, "sounds\\sub/deep.wav", patternBytes(70, 5));
        pack.entry(6, "caf\xE9.wav", patternBytes(90, 6));
        pack.write(folder_.file("sounds.wad"));
        builder_ = pack;
        std::filesystem::create_directory(folder_.path() / "program");
        session_.setProgramFolder(program());
        session_.open(folder_.file("sounds.wad"));
    }

    std::string program() const { return folder_.withSeparator() + "program/"; }

    TempFolder folder_;
    PackBuilder builder_;
    PackSession session_;
};

TEST_F(PackSessionTest, EntryCommandsActOnAChosenLineWithData) {
    EXPECT_EQ(session_.entryWithData(std::nullopt), std::nullopt);
    EXPECT_EQ(session_.entryWithData(0), 0);
    EXPECT_EQ(session_.entryWithData(2), std::nullopt);
    EXPECT_EQ(session_.entryWithData(4), std::nullopt);
    // A record past the end has data: the command fails with the copy's error, as the window
    // shows it.
    EXPECT_EQ(session_.entryWithData(3), 3);
    // Before any pack is opened no record has data.
    PackSession fresh;
    EXPECT_EQ(fresh.entryWithData(0), std::nullopt);
}

// Saved and handed over, an entry lands in the program folder under the last part of the name
// the pack gives it, decoded from Windows-1252.
TEST_F(PackSessionTest, SavedFilesAreNamedAsThePackNamesThem) {
    const struct {
        int index;
        const char* file;
    } rows[] = {{0, "first.wav"}, {5, "deep.wav"}, {6, "caf\u00E9.wav"}};
    for (const auto& row : rows) {
        const std::string expected = program() + row.file;
        EXPECT_EQ(session_.save(row.index, nullptr), expected) << row.file;
        EXPECT_EQ(readWholeFile(expected), builder_.entryData(row.index)) << row.file;
        std::filesystem::remove(expected);
        EXPECT_EQ(session_.handOver(row.index), expected) << row.file;
        EXPECT_EQ(readWholeFile(expected), builder_.entryData(row.index)) << row.file;
        std::filesystem::remove(expected);
    }
    EXPECT_TRUE(std::filesystem::is_empty(program()));
}

// The player is told to let go of its sound once, when the new file is complete and before it
// takes its name; a copy that fails never tells it, and leaves the file as it was.
TEST_F(PackSessionTest, ThePlayerLetsGoOnlyOfACompleteCopy) {
    using Command = std::function<std::string(PackSession&, int, const std::function<void()>&)>;
    const struct {
        const char* what;
        Command command;
        std::string file;
    } rows[] = {
        {"preview", [](PackSession& s, int i, const auto& hook) { return s.preview(i, hook); },
         "tempo.wav"},
        {"save", [](PackSession& s, int i, const auto& hook) { return s.save(i, hook); },
         "first.wav"},
    };
    for (const auto& row : rows) {
        const std::string file = program() + row.file;
        writeWholeFile(file, {'o', 'l', 'd'});
        int calls = 0;
        std::vector<char> seenThen;
        const std::string written = row.command(session_, 0, [&] {
            ++calls;
            seenThen = readWholeFile(file);
        });
        EXPECT_EQ(written, file) << row.what;
        EXPECT_EQ(calls, 1) << row.what;
        EXPECT_EQ(seenThen, (std::vector<char>{'o', 'l', 'd'})) << row.what;
        EXPECT_EQ(readWholeFile(file), builder_.entryData(0)) << row.what;

        // Record 3 runs past the end of the pack: its copy fails before it is complete.
        writeWholeFile(program() + "tempo.wav", {'o', 'l', 'd'});
        writeWholeFile(program() + "past.wav", {'o', 'l', 'd'});
        const auto before = folderSnapshot(folder_.path());
        calls = 0;
        EXPECT_THROW(row.command(session_, 3, [&] { ++calls; }), std::exception) << row.what;
        EXPECT_EQ(calls, 0) << row.what;
        EXPECT_EQ(folderSnapshot(folder_.path()), before) << row.what;
        std::filesystem::remove_all(program());
        std::filesystem::create_directory(program());
    }
}

// A hand-over leaves the player alone, unless the file it writes is the preview file: by its name,
// or as another name for the same file (here a hard link, as "TEMPO.WAV" is on FAT); then the
// player lets go first, before the file takes its name.
TEST_F(PackSessionTest, AHandOverLetsThePlayerGoOnlyForThePreviewFile) {
    PackBuilder pack = builder_;
    pack.entry(7, "tempo.wav", patternBytes(60, 7));
    pack.entry(8, "alias.wav", patternBytes(80, 8));
    pack.write(folder_.file("sounds.wad"));
    session_.open(folder_.file("sounds.wad"));
    const std::string preview = program() + "tempo.wav";
    const struct {
        int index;
        bool lets;
    } rows[] = {{0, false}, {7, true}, {8, true}};
    for (const auto& row : rows) {
        writeWholeFile(preview, {'o', 'l', 'd'});
        std::filesystem::remove(program() + "alias.wav");
        std::filesystem::create_hard_link(preview, program() + "alias.wav");
        int calls = 0;
        std::vector<char> seenThen;
        const std::string written = session_.handOver(row.index, [&] {
            ++calls;
            seenThen = readWholeFile(preview);
        });
        EXPECT_EQ(readWholeFile(written), pack.entryData(row.index)) << row.index;
        EXPECT_EQ(calls, row.lets ? 1 : 0) << row.index;
        if (row.lets) {
            EXPECT_EQ(seenThen, (std::vector<char>{'o', 'l', 'd'})) << row.index;
        }
    }
}

// Until the program folder is known nothing is written, not even into the current folder.
TEST_F(PackSessionTest, NothingIsWrittenWhileTheProgramFolderIsUnknown) {
    const std::filesystem::path current = std::filesystem::current_path();
    std::filesystem::create_directory(folder_.path() / "current");
    std::filesystem::current_path(folder_.path() / "current");
    session_.setProgramFolder("");
    const auto before = folderSnapshot(folder_.path());
    bool hooked = false;
    const auto fails = [](const std::function<void()>& command) {
        try {
            command();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(fails([&] { session_.preview(0, [&] { hooked = true; }); }), "Invalid filename");
    EXPECT_EQ(fails([&] { session_.save(0, [&] { hooked = true; }); }), "Invalid filename");
    EXPECT_EQ(fails([&] { session_.handOver(0); }), "Invalid filename");
    std::filesystem::current_path(current);
    EXPECT_FALSE(hooked);
    EXPECT_EQ(folderSnapshot(folder_.path()), before);
}

// A pack another program writes over in place after the session opened it (no new file under
// its name: the same file, other bytes) is no longer what its directory was read from: a new pack
// made from it is not written, and no entry is extracted from it. Its size or its time of last
// write tells.
TEST_F(PackSessionTest, APackWrittenOverSinceItWasOpenedIsUsedForNothing) {
    const std::string pack = folder_.file("sounds.wad");
    // The time of last write a second on, so that a coarse clock shows it too.
    const auto timeMoved = [&] {
        struct stat info {};
        ASSERT_EQ(::stat(pack.c_str(), &info), 0);
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, pack.c_str(), times, 0), 0);
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a byte of an entry written over",
         [&] {
             const int fd = ::open(pack.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::pwrite(fd, "z", 1, 33500), 1);
             ::close(fd);
             timeMoved();
         }},
        {"a byte added at its end",
         [&] {
             std::vector<char> bytes = readWholeFile(pack);
             bytes.push_back('z');
             const int fd = ::open(pack.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0),
                       static_cast<ssize_t>(bytes.size()));
             ::close(fd);
         }},
    };
    writeWholeFile(folder_.file("new.wav"), patternBytes(400, 9));
    // The template's record 3 runs past its end: the folder fills it.
    std::filesystem::create_directory(folder_.path() / "dir");
    writeWholeFile(folder_.file("dir/past.wav"), patternBytes(100, 3));
    const std::string target = folder_.file("new.wad");
    const struct {
        const char* what;
        std::function<void()> run;
    } commands[] = {
        {"replace",
         [&] {
             session_.replace({{1, folder_.file("new.wav"), std::nullopt}}, {target});
         }},
        {"compact", [&] { session_.compact({target}); }},
        {"build", [&] { session_.build(folder_.file("dir"), std::nullopt, {target}); }},
    };
    for (const auto& change : changes) {
        for (const auto& command : commands) {
            std::filesystem::remove(target);
            builder_.write(pack);
            session_.open(pack);
            change.change();
            try {
                command.run();
                ADD_FAILURE() << command.what << ", " << change.what << ": written";
            } catch (const PackNotWritten& refused) {
                EXPECT_EQ(refused.subject(), pack) << command.what << ", " << change.what;
                EXPECT_STREQ(refused.what(), "changed since it was read; nothing was written")
                    << command.what << ", " << change.what;
            }
            EXPECT_FALSE(std::filesystem::exists(target)) << command.what << ", " << change.what;
        }
        builder_.write(pack);
        session_.open(pack);
        EntryExtraction extraction(session_, {folder_.file("out"), false, false});
        std::filesystem::create_directory(folder_.path() / "out");
        change.change();
        try {
            extraction.extract(0);
            ADD_FAILURE() << "extract, " << change.what << ": written";
        } catch (const EntryNotWritten& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      pack + " changed since it was read; nothing was written")
                << change.what;
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "out")) << change.what;
    }
}

}  // namespace
