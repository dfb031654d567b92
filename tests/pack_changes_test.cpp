// The changes staged for an open pack, with no window: the history of them, what the entry
// commands take from them, and writing them into the pack itself or into a new one, with the
// refusals of the pack writers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/pack_output.h"
#include "pack/pack_session.h"
#include "pack/source_check.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

// Content staged by hand, as a conversion leaves it: `bytes` in a file of the session's staging
// folder.
PackChanges::Content staged(PackSession& session, const std::vector<char>& bytes,
                            const std::string& source = "/home/me/new.wav") {
    auto content = std::make_shared<StagedSound>();
    content->folder = session.stagingFolder();
    content->file = content->folder->newFile();
    content->file.writeExact(bytes.data(), bytes.size());
    content->size = static_cast<std::uint32_t>(bytes.size());
    content->source = source;
    return content;
}

TEST(PackChanges, ChangesAreUndoneAndRedoneAcrossRecords) {
    TempFolder folder;
    PackSession session;
    session.setProgramFolder(folder.withSeparator());
    const PackChanges::Content a = staged(session, {'a'});
    const PackChanges::Content b = staged(session, {'b'});
    const PackChanges::Content c = staged(session, {'c'});
    PackChanges changes;
    EXPECT_FALSE(changes.any() || changes.canUndo() || changes.canRedo());
    EXPECT_EQ(changes.undo(), std::nullopt);
    EXPECT_EQ(changes.redo(), std::nullopt);

    changes.set(3, a);
    changes.set(7, b);
    changes.set(3, c);
    EXPECT_TRUE(changes.any());
    EXPECT_EQ(changes.staged(3), c);
    EXPECT_EQ(changes.staged(7), b);
    // Giving a record what it holds is no change.
    changes.set(3, c);
    EXPECT_EQ(changes.undo(), 3);
    EXPECT_EQ(changes.staged(3), a);
    EXPECT_EQ(changes.undo(), 7);
    EXPECT_EQ(changes.staged(7), nullptr);
    EXPECT_EQ(changes.redo(), 7);
    EXPECT_EQ(changes.staged(7), b);
    // The original given back is a change of its own, undone like any other.
    changes.set(7, nullptr);
    EXPECT_FALSE(changes.canRedo());
    EXPECT_EQ(changes.staged(7), nullptr);
    EXPECT_EQ(changes.undo(), 7);
    EXPECT_EQ(changes.staged(7), b);
    EXPECT_EQ(changes.undo(), 7);
    EXPECT_EQ(changes.staged(7), nullptr);
    EXPECT_EQ(changes.undo(), 3);
    EXPECT_EQ(changes.undo(), std::nullopt);
    EXPECT_FALSE(changes.any());
    EXPECT_TRUE(changes.canRedo());
    EXPECT_EQ(changes.redo(), 3);
    EXPECT_EQ(changes.staged(3), a);

    const std::vector<Replacement> replacements = changes.replacements();
    ASSERT_EQ(replacements.size(), 1u);
    EXPECT_EQ(replacements[0].index, 3);
    EXPECT_EQ(replacements[0].opened, &a->file);
    changes.clear();
    EXPECT_FALSE(changes.any() || changes.canUndo() || changes.canRedo());
}

// A pack of four records (0 and 1 hold data, 2 none, 3 runs past the end), opened by a session
// whose program folder is "program/" in the test's folder.
class PackChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        builder_.entry(0, "first.wav", patternBytes(5000, 0));
        builder_.entry(1, "second.wav", patternBytes(300, 1));
        builder_.record(2, "empty.wav", 0, 0);
        builder_.record(3, "past.wav", 100, 40000);
        builder_.write(pack());
        fs::create_directory(program());
        session_.setProgramFolder(program());
        session_.open(pack());
    }

    std::string program() const { return folder_.withSeparator() + "program/"; }
    std::string pack() const { return folder_.file("sounds.wad"); }

    // Entry `index` of the pack at `path` as the pack code reads it.
    static std::vector<char> entryOf(const std::string& path, int index) {
        return entryFromWindowCode(path, index);
    }

    // The names in the program folder.
    std::vector<std::string> programNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(program()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string failureOf(const std::function<void()>& write) {
        try {
            write();
        } catch (const PackNotWritten& error) {
            return error.subject() + ": " + error.what();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    TempFolder folder_;
    PackBuilder builder_;
    PackSession session_;
};

// Every entry command takes what the pack will hold: the staged content where there is one.
TEST_F(PackChangesTest, EntryCommandsTakeTheStagedContent) {
    const std::vector<char> replacement = patternBytes(777, 9);
    session_.changes().set(0, staged(session_, replacement));
    session_.changes().set(2, staged(session_, replacement));
    // A record emptied by its change has no data any more.
    session_.changes().set(1, staged(session_, {}));
    EXPECT_EQ(session_.entryWithData(0), 0);
    EXPECT_EQ(session_.entryWithData(1), std::nullopt);
    EXPECT_EQ(session_.entryWithData(2), 2);
    EXPECT_EQ(session_.originalWithData(1), 1);
    EXPECT_EQ(session_.originalWithData(2), std::nullopt);

    session_.preview(0, nullptr);
    EXPECT_EQ(readWholeFile(program() + "tempo.wav"), replacement);
    session_.save(0, nullptr);
    EXPECT_EQ(readWholeFile(program() + "first.wav"), replacement);
    session_.handOver(2);
    EXPECT_EQ(readWholeFile(program() + "empty.wav"), replacement);
    // The original, as the pack on disk holds it, whatever is staged.
    int letGo = 0;
    session_.previewOriginal(0, [&] { ++letGo; });
    EXPECT_EQ(letGo, 1);
    EXPECT_EQ(readWholeFile(program() + "tempo.wav"), builder_.entryData(0));
    // The pack itself was only read.
    EXPECT_EQ(readWholeFile(pack()), builder_.bytes());
}

// Written in place, the pack holds the changes and nothing else changed; the session then has the
// pack as written, its changes and their history forgotten, and the staging folder is gone.
TEST_F(PackChangesTest, ChangesWrittenInPlaceBecomeThePack) {
    const std::vector<char> replacement = patternBytes(6000, 7);
    session_.changes().set(1, staged(session_, replacement));
    session_.changes().set(2, staged(session_, patternBytes(20, 2)));
    session_.changes().set(2, nullptr);
    const FileIdentity before = session_.pack().identity();
    const fs::perms mode = fs::status(pack()).permissions();

    const PackNames names = session_.writeChanges({.path = "", .inPlace = true});
    EXPECT_EQ(names[1], "second.wav");
    EXPECT_NE(session_.pack().identity(), before);
    EXPECT_EQ(session_.pack().path(), pack());
    EXPECT_FALSE(session_.changes().any() || session_.changes().canUndo());
    EXPECT_EQ(entryOf(pack(), 1), replacement);
    EXPECT_EQ(entryOf(pack(), 0), builder_.entryData(0));
    EXPECT_EQ(session_.pack().record(2).length, 0u);
    EXPECT_EQ(fs::status(pack()).permissions(), mode);
    EXPECT_TRUE(programNames().empty());
    // Another writer may have the pack now.
    EXPECT_NO_THROW(PackLock{pack()});
}

TEST_F(PackChangesTest, ChangesWrittenIntoANewPackLeaveTheOldOne) {
    const std::vector<char> replacement = patternBytes(100, 3);
    session_.changes().set(2, staged(session_, replacement));
    const std::string target = folder_.file("new.wad");
    session_.writeChanges({.path = target});
    EXPECT_EQ(readWholeFile(pack()), builder_.bytes());
    EXPECT_EQ(session_.pack().path(), target);
    EXPECT_EQ(entryOf(target, 2), replacement);
    EXPECT_EQ(entryOf(target, 0), builder_.entryData(0));
    EXPECT_FALSE(session_.changes().any());
    EXPECT_TRUE(programNames().empty());
}

// Each refusal leaves the packs on disk and the changes as they were, so that the write can be
// tried again once its cause is gone.
TEST_F(PackChangesTest, AWriteThatIsRefusedChangesNothing) {
    const std::string busy = pack() + ": another program is writing it now; nothing was changed";
    const std::string changed = pack() + ": changed since it was read; nothing was written";
    const std::string target = folder_.file("new.wad");
    struct Row {
        const char* what;
        std::function<void()> arrange;
        PackSession::PackTarget target;
        std::string failure;
    };
    std::optional<PackLock> held;
    const std::vector<Row> rows = {
        {"another writer holds the pack",
         [&] { held.emplace(pack()); },
         {.path = "", .inPlace = true},
         busy},
        {"the pack was written since it was opened",
         [&] {
             std::vector<char> bytes = builder_.bytes();
             bytes.back() ^= 1;
             writeWholeFile(pack(), bytes);
         },
         {.path = "", .inPlace = true},
         changed},
        {"the pack grew since it was opened",
         [&] {
             std::vector<char> bytes = builder_.bytes();
             bytes.push_back('x');
             writeWholeFile(pack(), bytes);
         },
         {.path = "", .inPlace = true},
         changed},
        {"another file was put under the pack's name",
         [&] {
             fs::rename(pack(), folder_.file("moved.wad"));
             writeWholeFile(pack(), builder_.bytes());
         },
         {.path = "", .inPlace = true},
         changed},
        {"a new pack's name is taken",
         [&] {
             writeWholeFile(target, {'m', 'i', 'n', 'e'});
         },
         {.path = target},
         target + ": exists; --force replaces it"},
    };
    for (const Row& row : rows) {
        session_.open(pack());
        const std::vector<char> replacement = patternBytes(900, 4);
        session_.changes().set(0, staged(session_, replacement));
        row.arrange();
        const auto before = folderSnapshot(folder_.path());
        EXPECT_EQ(failureOf([&] { session_.writeChanges(row.target); }), row.failure) << row.what;
        EXPECT_EQ(folderSnapshot(folder_.path()), before) << row.what;
        EXPECT_EQ(session_.changes().staged(0)->size, 900u) << row.what;
        held.reset();
        fs::remove(target);
        fs::remove(folder_.file("moved.wad"));
        builder_.write(pack());
    }
    // Once the cause is gone the same changes are written.
    session_.open(pack());
    session_.changes().set(0, staged(session_, patternBytes(900, 4)));
    session_.writeChanges({.path = "", .inPlace = true});
    EXPECT_EQ(entryOf(pack(), 0), patternBytes(900, 4));
}

// Another pack opened, the changes made to the one before are forgotten with their history.
TEST_F(PackChangesTest, OpeningAPackForgetsTheChanges) {
    session_.changes().set(0, staged(session_, {'x'}));
    EXPECT_EQ(programNames().size(), 1u);
    // One that cannot be opened keeps them.
    EXPECT_THROW(session_.open(folder_.file("missing.wad")), std::exception);
    EXPECT_TRUE(session_.changes().any());
    session_.open(pack());
    EXPECT_FALSE(session_.changes().any() || session_.changes().canUndo());
    EXPECT_TRUE(programNames().empty());
}

// At the program's end the session goes, and the staging folder with it, its history too.
TEST_F(PackChangesTest, TheStagingFolderGoesWithTheSession) {
    {
        PackSession session;
        session.setProgramFolder(program());
        session.open(pack());
        session.changes().set(0, staged(session, {'x'}));
        session.changes().set(1, staged(session, {'y'}));
        session.changes().undo();
        EXPECT_EQ(programNames().size(), 1u);
    }
    EXPECT_TRUE(programNames().empty());
}

}  // namespace
