// kesh-pack end to end: the real executable on packs the tests make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/hostile_targets.h"
#include "tests/support/own_device.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

namespace {

// Runs the real kesh-pack executable through a shell and checks what its user would see: exit
// status, standard output, standard error and the files left on disk. keshPack builds the command
// line and collects a ToolRun; each test makes its packs with PackBuilder in a temporary folder
// and compares extracted files with the bytes the builder holds. Two fixtures write a pack in
// SetUp and share its folder and builder with the test body, so a test that changes the builder
// has to write the pack again before the tool can see it. Expected counts in the tests follow from
// the exact records those packs contain.
struct ToolRun {
    // Stays -1 when the pipe could not be opened or the shell did not exit normally. Exit statuses
    // run from 0 to 255, so -1 matches no status a test expects.
    int status = -1;
    std::string out;
    std::string err;
};

// Within single quotes a shell takes each character literally, which lets the tests pass escape
// bytes, line ends and backslashes. A single quote cannot stand there itself, so the quoting is
// closed, the quote escaped and the quoting opened again: a'b becomes 'a'\''b'. An empty word
// becomes '' and still arrives as an argument.
std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// The environment text goes in front of the command unquoted, so that the shell reads it as an
// assignment; the caller has to quote the value in it.
ToolRun keshPack(const std::vector<std::string>& arguments, const TempFolder& folder,
                 const std::string& environment = {}) {
    std::string command = environment + " " + quoted(KESH_PACK);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    // Lies in the test's own folder and is overwritten by the next run, so read or copy what is
    // needed from the ToolRun. A test that compares the folder before and after has to remove it
    // first.
    const std::string errFile = folder.file("stderr.txt");
    // Standard error goes to a file so that only one pipe needs reading. With two pipes read one
    // after the other, a tool that filled the second would wait forever.
    command += " 2>" + quoted(errFile);
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    // Reads to the end of the output before closing: closing early could end the tool with a
    // broken pipe. Appending by count also keeps zero bytes.
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        run.out.append(buffer.data(), got);
    // Waits for the shell to end, so the error file is complete when it is read below.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<char> err = readWholeFile(errFile);
    run.err.assign(err.begin(), err.end());
    return run;
}

std::vector<char> dataOf(const PackBuilder& pack, int index) { return pack.entryData(index); }

// Every kind of record: sounds, odd names, and each way a record can be bad.
class KeshPackTool : public ::testing::Test {
protected:
    // Entries 0 to 7 have data, 8 to 11 are records with a chosen length and offset, and 12 to 122
    // stay empty. The totals the tests expect, such as 5 extracted and 6 failed, have to be
    // counted anew when a record here changes.
    void SetUp() override {
        pack_.entry(0, "pcm.wav", makeWav({.sampleRate = 22050, .seconds = 0.5}));
        pack_.entry(1, "ima.wav",
                    makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                             .sampleRate = 11025,
                             .channels = 2,
                             .seconds = 1.0}));
        // Stored as Windows-1252 bytes: E9 is an e with an acute accent and 80 is the euro sign.
        // The tests expect both back as UTF-8.
        pack_.entry(2, "caf\xE9 \x80.wav", makeWav({.seconds = 0.2}));
        // Has sound data but no name, so it lists as a sound while extract-all has no file name to
        // give it.
        pack_.entry(3, "", makeWav({.seconds = 0.2}));
        // Fills the 260 bytes of the name field, leaving no room for a closing zero, so a reader
        // has to stop at the end of the field. It is also longer than the 255 bytes Linux file
        // systems usually allow for a file name, so it can be listed but not extracted.
        pack_.entry(4, std::string(260, 'L'), makeWav({.seconds = 0.2}));
        // Bytes that are no sound: the listing calls them undecodable, yet extracting copies them,
        // since it does not need to decode.
        pack_.entry(5, "noise.bin", patternBytes(500, 2));
        pack_.entry(6, "..\\..\\escape.wav", makeWav({.seconds = 0.1}));
        pack_.entry(7, "sub/pcm.wav", makeWav({.seconds = 0.1}));  // same last part as 0
        // Taken once all the data is in. Record 8 starts 10 bytes before this end and claims 100
        // bytes, so 90 of them do not exist.
        const auto size = static_cast<std::uint32_t>(pack_.bytes().size());
        pack_.record(8, "past-end.wav", 100, size - 10);
        // 0x80000000 is 2147483648, one more than the largest signed 32-bit number. Here it is the
        // offset and in the next record the length, so the two limits are tested apart.
        pack_.record(9, "offset.wav", 10, 0x80000000u);
        pack_.record(10, "length.wav", 0x80000000u, 0);
        pack_.record(11, "empty.wav", 0, 0);
        pack_.write(packPath());
    }

    std::string packPath() const { return folder_.file("sounds.wad"); }
    // The fixture does not create this folder: the tool makes it when it extracts, and a test that
    // plants a file there creates it first. An empty name gives the folder itself with a slash at
    // its end.
    std::string out(const std::string& name) const { return folder_.file("out/" + name); }

    TempFolder folder_;
    // Kept after the pack is written, as the source of the bytes that extracted files are compared
    // with.
    PackBuilder pack_;
};

// Listing succeeds although the pack has bad records: it reports their state, while check is the
// command that fails on them.
TEST_F(KeshPackTool, ListsEveryRecordAsJson) {
    const ToolRun run = keshPack({"list", packPath(), "--json"}, folder_);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    const auto& records = document.at("records");
    // Empty records are listed too, so a position in this array is the record's number in the
    // pack, and the checks below index by it.
    ASSERT_EQ(records.size(), 123u);
    EXPECT_EQ(document.at("size"), pack_.bytes().size());

    const std::vector<std::pair<int, std::string>> statuses = {
        {0, "sound"},      {1, "sound"},       {2, "sound"},        {3, "sound"},
        {4, "sound"},      {5, "undecodable"}, {8, "past the end"}, {9, "unreachable offset"},
        {10, "too large"}, {11, "empty"},      {122, "empty"},
    };
    for (const auto& [index, status] : statuses)
        EXPECT_EQ(records[index].at("status"), status) << index;

    EXPECT_EQ(records[1].at("sound").at("sampleRate"), 11025);
    EXPECT_EQ(records[1].at("sound").at("channels"), 2);
    // IMA ADPCM stores sound in whole blocks, so the decoded length can differ a little from the
    // second that was asked for.
    EXPECT_NEAR(records[1].at("sound").at("seconds").get<double>(), 1.0, 0.05);
    EXPECT_EQ(records[0].at("sound").at("encoding"), "Signed 16 bit PCM");
    EXPECT_EQ(records[2].at("name"), "caf\u00E9 \u20AC.wav");
    EXPECT_EQ(records[3].at("name"), "");
    EXPECT_EQ(records[4].at("name"), std::string(260, 'L'));
    EXPECT_EQ(records[5].at("error"), "Format not recognised.");
    EXPECT_EQ(records[8].at("error"), "Read beyond end of file");
    // Both stored fields as the unsigned numbers the pack holds, whatever the status says.
    EXPECT_EQ(records[9].at("offset"), 2147483648u);
    EXPECT_TRUE(records[9].at("offset").is_number_unsigned());
    EXPECT_EQ(records[10].at("length"), 2147483648u);
    // The key has to be present with a null value; at() would throw if it were left out.
    EXPECT_TRUE(records[11].at("sound").is_null());
}

TEST_F(KeshPackTool, ListsRowsAsText) {
    const ToolRun run = keshPack({"list", packPath()}, folder_);
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("unreachable offset"), std::string::npos);
    EXPECT_NE(run.out.find("caf\u00E9 \u20AC.wav"), std::string::npos);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 124);  // heading and 123 rows
    // The columns are index, length and offset, aligned to the right. 2147483648 has ten digits,
    // as many as the largest unsigned 32-bit number, so these two rows also show that the widest
    // values keep the columns in line.
    EXPECT_NE(run.out.find("    9         10  2147483648  unreachable offset"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("   10 2147483648           0  too large"), std::string::npos);
}

TEST_F(KeshPackTool, ExtractsByIndexAndByNameUnchanged) {
    // The last record is found by its name as any other.
    pack_.entry(122, "last.wav", makeWav({.seconds = 0.1}));
    pack_.write(packPath());
    // An index and names may be mixed. The second selector is the UTF-8 spelling of entry 2's
    // name, so it matches only if the stored Windows-1252 bytes are converted before they are
    // compared.
    const ToolRun run = keshPack({"extract", packPath(), "1", "caf\xC3\xA9 \xE2\x82\xAC.wav",
                                  "last.wav", "-o", folder_.file("out")},
                                 folder_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(out("ima.wav")), dataOf(pack_, 1));
    EXPECT_EQ(readWholeFile(out("caf\u00E9 \u20AC.wav")), dataOf(pack_, 2));
    EXPECT_EQ(readWholeFile(out("last.wav")), dataOf(pack_, 122));
}

// The two entries have the same length but different bytes, so the content of the file tells which
// of them was written.
TEST_F(KeshPackTool, ANameSeveralEntriesHaveSelectsTheFirst) {
    pack_.entry(20, "twice.wav", patternBytes(300, 20));
    pack_.entry(21, "twice.wav", patternBytes(300, 21));
    pack_.write(packPath());
    const ToolRun run = keshPack({"extract", packPath(), "twice.wav", "-o", out("")}, folder_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(out("twice.wav")), dataOf(pack_, 20));
}

TEST_F(KeshPackTool, NeverReplacesAFileUnlessForced) {
    std::filesystem::create_directory(folder_.file("out"));
    writeWholeFile(out("pcm.wav"), {'k', 'e', 'e', 'p'});
    // The same command runs twice, differing only in --force, so the changed outcome comes from
    // that option alone.
    ToolRun run = keshPack({"extract", packPath(), "0", "-o", folder_.file("out")}, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("exists"), std::string::npos);
    EXPECT_EQ(readWholeFile(out("pcm.wav")), (std::vector<char>{'k', 'e', 'e', 'p'}));

    run = keshPack({"extract", packPath(), "0", "-o", folder_.file("out"), "--force"}, folder_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(out("pcm.wav")), dataOf(pack_, 0));
}

// A link to nowhere is a file that exists: kept as it is, and nothing is written through it.
TEST_F(KeshPackTool, ADanglingLinkIsKeptUnlessForced) {
    std::filesystem::create_directory(folder_.file("out"));
    // The link's target does not exist, so a test for existence that follows links would call the
    // name free. The checks below look at both the link and the place it points to.
    std::filesystem::create_symlink(folder_.file("nowhere.wav"), out("pcm.wav"));
    const ToolRun run = keshPack({"extract", packPath(), "0", "-o", folder_.file("out")}, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kesh-pack: entry 0 (pcm.wav): " + out("pcm.wav") +
                           " exists; --force replaces it.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::filesystem::is_symlink(out("pcm.wav")));
    EXPECT_EQ(std::filesystem::read_symlink(out("pcm.wav")), folder_.file("nowhere.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder_.file("nowhere.wav")));
}

// Each selector is extracted on its own; one that fails fails the run, wherever it stands.
TEST_F(KeshPackTool, OneFailingSelectorFailsTheRun) {
    // The first two rows put the failing selector first and then last. In the last row entry 8
    // cannot be read, while entry 5 is written although it does not decode.
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{"11", "0"}, "pcm.wav"},
        {{"0", "11"}, "pcm.wav"},
        {{"no such name", "ima.wav"}, "ima.wav"},
        {{"8", "5"}, "noise.bin"},
    };
    for (const auto& [selectors, written] : table) {
        // Without this, a row that writes the same file as the one before it would fail because
        // the file exists.
        std::filesystem::remove_all(folder_.file("out"));
        std::vector<std::string> arguments = {"extract", packPath()};
        arguments.insert(arguments.end(), selectors.begin(), selectors.end());
        arguments.insert(arguments.end(), {"-o", folder_.file("out")});
        const ToolRun run = keshPack(arguments, folder_);
        EXPECT_EQ(run.status, 1) << selectors.front() << " " << selectors.back();
        // Standard output holds one line for each file written and nothing about the selector that
        // failed.
        EXPECT_EQ(run.out, out(written) + "\n");
        EXPECT_TRUE(std::filesystem::exists(out(written))) << written;
    }
}

TEST_F(KeshPackTool, ExtractAllGoesOnPastBadRecords) {
    const ToolRun run = keshPack({"extract-all", packPath(), "-o", folder_.file("out")}, folder_);
    EXPECT_EQ(run.status, 1);
    // Written are 0, 1, 2, 5 and 6. Failed are 3 (no name), 4 (name too long), 7 (its file name is
    // taken by 0), 8, 9 and 10 (unreadable). Empty records count as neither.
    EXPECT_NE(run.out.find("5 extracted, 6 failed"), std::string::npos) << run.out;
    // Sounds and undecodable bytes alike are written unchanged; hostile names stay inside.
    EXPECT_EQ(readWholeFile(out("pcm.wav")), dataOf(pack_, 0));
    EXPECT_EQ(readWholeFile(out("noise.bin")), dataOf(pack_, 5));
    EXPECT_EQ(readWholeFile(out("escape.wav")), dataOf(pack_, 6));
    // The stored name climbs two folders. From out, one step up is the test's folder and two steps
    // up is its parent, so both places are checked.
    EXPECT_FALSE(std::filesystem::exists(folder_.file("escape.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder_.path().parent_path() / "escape.wav"));
    // Each failure in the window's words.
    for (const char* text :
         {"entry 3 (): File access denied.", "I/O error 206.",
          "entry 7 (sub/pcm.wav): entry 0 was saved as pcm.wav already",
          "entry 8 (past-end.wav): Read beyond end of file.",
          "entry 9 (offset.wav): I/O error 131.", "entry 10 (length.wav): Out of memory."})
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    // Not a terminal: no progress line.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

// A file name several records give goes to the record build gives it back to: the first with
// data. When that record cannot be read, the file is not written from another record either.
TEST_F(KeshPackTool, ExtractAllWritesASharedFileNameOnlyFromItsOwner) {
    PackBuilder shared;
    shared.entry(1, "sub/a.wav", makeWav({.seconds = 0.1}));
    shared.entry(2, "other\\a.wav", makeWav({.seconds = 0.2}));
    // Added after the data of the other two, with the pack's size as its offset: it begins exactly
    // at the end, and none of its 100 bytes exist.
    shared.record(0, "a.wav", 100, static_cast<std::uint32_t>(shared.bytes().size()));
    shared.write(folder_.file("shared.wad"));

    const ToolRun run =
        keshPack({"extract-all", folder_.file("shared.wad"), "-o", folder_.file("out")}, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "0 extracted, 3 failed\n");
    EXPECT_EQ(run.err,
              "kesh-pack: entry 0 (a.wav): Read beyond end of file.\n"
              "kesh-pack: entry 1 (sub/a.wav): " +
                  out("a.wav") +
                  " is the file of entry 0 (a.wav), which has the same file name; not "
                  "written.\n"
                  "kesh-pack: entry 2 (other\\a.wav): " +
                  out("a.wav") +
                  " is the file of entry 0 (a.wav), which has the same file name; not "
                  "written.\n");
    // Looks at the name itself without following it, so even a link to nowhere left there would be
    // noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out("a.wav"))));
}

// extract writes the entries asked for, whoever build would give their file name to: the first
// one chosen under a name is written, the later ones under it are not.
TEST_F(KeshPackTool, ExtractWritesTheFirstChosenEntryUnderASharedFileName) {
    struct Row {
        std::vector<std::string> selectors;
        int written;  // whose bytes pcm.wav holds
        int status;
        std::string err;
    };
    // Entries 0 and 7 both end in pcm.wav. Entry 7 alone is written without complaint; with both
    // chosen, the order on the command line decides, and the later one is refused with status 1.
    const std::vector<Row> table = {
        {{"7"}, 7, 0, ""},
        {{"sub/pcm.wav"}, 7, 0, ""},
        {{"7", "0"},
         7,
         1,
         "kesh-pack: entry 0 (pcm.wav): entry 7 was saved as pcm.wav already; not written.\n"},
        {{"0", "7"},
         0,
         1,
         "kesh-pack: entry 7 (sub/pcm.wav): entry 0 was saved as pcm.wav already; not "
         "written.\n"},
    };
    for (const Row& row : table) {
        std::filesystem::remove_all(folder_.file("out"));
        std::vector<std::string> arguments = {"extract", packPath()};
        arguments.insert(arguments.end(), row.selectors.begin(), row.selectors.end());
        arguments.insert(arguments.end(), {"-o", folder_.file("out")});
        const ToolRun run = keshPack(arguments, folder_);
        EXPECT_EQ(run.status, row.status) << row.selectors.front();
        EXPECT_EQ(run.err, row.err) << row.selectors.front();
        EXPECT_EQ(run.out, out("pcm.wav") + "\n") << row.selectors.front();
        EXPECT_EQ(readWholeFile(out("pcm.wav")), dataOf(pack_, row.written))
            << row.selectors.front();
    }
}

// Also when the entry build would give the name to cannot be read.
TEST_F(KeshPackTool, ExtractWritesAChosenEntryWhoseFileNamesOwnerIsUnreadable) {
    PackBuilder shared;
    shared.entry(1, "sub/a.wav", makeWav({.seconds = 0.1}));
    shared.record(0, "a.wav", 100, static_cast<std::uint32_t>(shared.bytes().size()));
    shared.write(folder_.file("shared.wad"));

    const ToolRun run =
        keshPack({"extract", folder_.file("shared.wad"), "1", "-o", folder_.file("out")}, folder_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, out("a.wav") + "\n");
    EXPECT_EQ(readWholeFile(out("a.wav")), shared.entryData(1));
}

TEST_F(KeshPackTool, CheckFailsOnBadRecordsOnly) {
    ToolRun run = keshPack({"check", packPath()}, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("entry 5 (noise.bin): undecodable: Format not recognised."),
              std::string::npos);

    PackBuilder good;
    good.entry(0, "a.wav", makeWav({})).write(folder_.file("good.wad"));
    run = keshPack({"check", folder_.file("good.wad")}, folder_);
    EXPECT_EQ(run.status, 0) << run.out;
    // The counts cover the whole pack: 1 sound and 122 empty records make 123.
    EXPECT_NE(run.out.find("1 sounds, 122 empty, 0 bad"), std::string::npos);
}

// With a libsndfile that is not the library it needs, no entry can be told a sound: each says
// why, and the run goes on to its end.
TEST_F(KeshPackTool, ALibsndfileWithoutItsFunctionsMakesEntriesUnreadable) {
    // The loader searches this folder before the system's own, so the tool finds the library there
    // first. The value is quoted here because keshPack passes the assignment on as it stands.
    const std::string broken = "LD_LIBRARY_PATH=" + quoted(BROKEN_SNDFILE_FOLDER);
    const ToolRun run = keshPack({"check", packPath()}, folder_, broken);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("entry 0 (pcm.wav): unreadable: Missing audio function sf_open."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(": 0 sounds, "), std::string::npos) << run.out;
    // What is wrong with an entry is part of check's result and goes to standard output, so
    // standard error stays empty even though the run fails.
    EXPECT_EQ(run.err, "");
}

// A record's error may hold a path, such as the loader's for a library the portable folder
// carries that cannot be read: check and list show it escaped, as they show names.
TEST_F(KeshPackTool, ARecordsErrorIsShownEscaped) {
    // ESC ] 0 ; up to BEL is the sequence that sets a terminal's title. Put into the folder's
    // name, it becomes part of each path the loader reports from there.
    const std::string program = folder_.file("bin\x1b]0;owned\x07");
    std::filesystem::create_directories(program + "/lib");
    std::filesystem::copy_file(KESH_PACK, program + "/kesh-pack");
    // The head of an ELF file, which the loader takes for a library and cannot read.
    std::vector<char> head = readWholeFile(KESH_PACK);
    // On a 64-bit system the ELF header takes 64 bytes, so the file starts like a real library and
    // breaks off in the tables that follow.
    head.resize(100);
    writeWholeFile(program + "/lib/libsndfile.so.1", head);
    for (const std::string command : {"check", "list"}) {
        // Started by hand, because keshPack runs the executable at KESH_PACK and this test needs
        // the copy next to its own lib folder.
        const std::string run = "'" + program + "/kesh-pack' " + command + " '" + packPath() + "'";
        FILE* pipe = ::popen(run.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        std::array<char, 4096> buffer{};
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            out.append(buffer.data(), got);
        ::pclose(pipe);
        EXPECT_NE(out.find("bin\\x1b]0;owned\\x07/lib/libsndfile.so.1"), std::string::npos)
            << command << ":\n"
            << out;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << command;
    }
}

TEST_F(KeshPackTool, UsageAndOperationErrorsHaveTheirStatus) {
    // Status 2 means the command line itself is wrong, status 1 that the work failed. 123 is one
    // past the last index, and 0001 is refused rather than read as 1 or looked up as a name. A
    // name no entry has gives 1, since only the pack can tell.
    const std::vector<std::pair<std::vector<std::string>, int>> table = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"list"}, 2},
        {{"extract", packPath()}, 2},
        // Into the test's folder, should a selector ever be taken.
        {{"extract", packPath(), "123", "-o", out("")}, 2},
        {{"extract", packPath(), "0001", "-o", out("")}, 2},
        {{"extract", packPath(), "99999999999", "-o", out("")}, 2},
        {{"extract", packPath(), "0", "0001", "-o", out("")}, 2},
        {{"extract", packPath(), "no such name", "-o", out("")}, 1},
        {{"list", folder_.file("missing.wad")}, 1},
        {{"--help"}, 0},
        {{"--version"}, 0},
    };
    for (const auto& [arguments, status] : table) {
        const ToolRun run = keshPack(arguments, folder_);
        EXPECT_EQ(run.status, status) << (arguments.empty() ? "" : arguments.front());
    }
    const ToolRun missing = keshPack({"list", folder_.file("missing.wad")}, folder_);
    EXPECT_NE(missing.err.find(": File not found.\n"), std::string::npos) << missing.err;
    // A missing file in the root folder: the folder is there, so it is the file that is not.
    const std::string atRoot = "/kesh-pack-test-no-such-pack.wad";
    // Skipped when something already has this name, since the test neither creates nor removes
    // files in the root folder.
    if (!std::filesystem::exists(std::filesystem::symlink_status(atRoot))) {
        const ToolRun run = keshPack({"list", atRoot}, folder_);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kesh-pack: " + atRoot + ": File not found.\n");
    }
}

// Usage errors show what the command line holds escaped, and say when a path is empty; help
// and version still work.
TEST_F(KeshPackTool, UsageErrorsShowTheArgumentsEscaped) {
    const std::string more = "\nRun with --help for more information.\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{"list", packPath(), "\x1b]0;HACKED\x07"},
         "The following argument was not expected: \\x1b]0;HACKED\\x07" + more},
        {{"list", packPath(), "a\nforged line"},
         "The following argument was not expected: a\\x0aforged line" + more},
        // U+009B in UTF-8, and the byte alone, which is no UTF-8: both a terminal's CSI.
        {{"list", packPath(), "\xC2\x9B[2J"},
         "The following argument was not expected: \\x9b[2J" + more},
        {{"list", packPath(), "\x9B[2J"},
         "The following argument was not expected: \\x9b[2J" + more},
        {{"extract", packPath(), "0", "-o", ""}, "--output: the path is empty" + more},
        {{"build", folder_.file("."), "-o", folder_.file("new.wad"), "--names", ""},
         "--names: the path is empty" + more},
        {{"list", ""}, "PACK: the path is empty" + more},
    };
    // The rows with an empty path depend on quoted() turning an empty word into '', without which
    // the shell would drop the argument.
    for (const auto& [arguments, err] : table) {
        const ToolRun run = keshPack(arguments, folder_);
        EXPECT_EQ(run.status, 2) << err;
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.out, "") << err;
    }
    // An operation's failure is escaped all the same, whatever the bytes of its subject.
    const ToolRun missing = keshPack({"list", folder_.file("\x9B[2J")}, folder_);
    EXPECT_EQ(missing.err, "kesh-pack: " + folder_.file("\\x9b[2J") + ": File not found.\n");

    const ToolRun help = keshPack({"--help"}, folder_);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The last three words are not commands but come from the descriptions, so the help has to
    // explain the commands as well as name them.
    for (const char* command : {"list", "check", "extract", "extract-all", "replace", "build",
                                "diff", "replaces", "builds", "compares"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command << "\n" << help.out;
    const ToolRun version = keshPack({"--version"}, folder_);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kesh-pack ") + KESH_VERSION + "\n");
}

TEST(KeshPackWrites, HostileTargetsAreRefusedAndNothingChanges) {
    namespace fs = std::filesystem;
    const std::vector<char> sound = makeWav({.seconds = 0.5});
    for (const HostileTarget& row : hostileTargets()) {
        // Each row gets a folder of its own, so what one target leaves behind cannot affect the
        // next.
        TempFolder folder;
        fs::create_directory(folder.file("out"));
        fs::create_directory(folder.file("outside"));
        writeWholeFile(folder.file("outside/precious"), {'k', 'e', 'e', 'p'});
        const std::string target = folder.file("out/pcm.wav");
        // In some rows the pack itself lies where the extracted file would go, so that writing the
        // file would destroy its own source.
        const std::string pack = row.packAtTarget ? target : folder.file("sounds.wad");
        PackBuilder().entry(0, "pcm.wav", sound).write(pack);
        // Runs after the pack is written, as it may change what lies at the target, and before the
        // snapshot, so that its changes count as the starting state.
        row.make(target, folder.file("outside/precious"));
        const auto before = folderSnapshot(folder.path());

        ToolRun run;
        {
            // The limit lasts only to the end of this block. The tool inherits it as a child
            // process, while the checks and the next row's setup run without it.
            std::optional<FileSizeLimit> full;
            if (row.fileSizeLimit) full.emplace(*row.fileSizeLimit);
            // With --force, a file that merely exists would be replaced, so the refusal has to
            // come from what the target is.
            run = keshPack({"extract", pack, "0", "-o", folder.file("out"), "--force"}, folder);
        }
        EXPECT_EQ(run.status, 1) << row.name;
        EXPECT_EQ(run.err, "kesh-pack: entry 0 (pcm.wav): " + row.text + ".\n") << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        // keshPack made this file after the snapshot was taken; left in place, it would show up as
        // a change.
        fs::remove(folder.file("stderr.txt"));
        EXPECT_EQ(folderSnapshot(folder.path()), before) << row.name;
    }
}

TEST(KeshPackWrites, AFifoAsThePackFailsAtOnce) {
    TempFolder folder;
    const std::string fifo = folder.file("fifo.wad");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO to read normally waits until someone opens it to write. The watchdog is set
    // up before the first command so that a tool stuck there does not hang the test, and its flag
    // is checked at the end.
    const FifoWatchdog watchdog(fifo);
    writeWholeFile(folder.file("x.wav"), makeWav({.seconds = 0.1}));
    // An in-place replace locks the pack before it reads it: that open must not wait either.
    const std::vector<std::vector<std::string>> commands = {
        {"list", fifo},
        {"check", fifo},
        {"replace", fifo, "0=" + folder.file("x.wav"), "--in-place"},
    };
    for (const auto& command : commands) {
        const ToolRun run = keshPack(command, folder);
        EXPECT_EQ(run.status, 1) << command[0];
        EXPECT_EQ(run.err, "kesh-pack: " + fifo + ": File access denied.\n") << command[0];
    }
    EXPECT_FALSE(watchdog.fired()) << "kesh-pack waited in the open of a FIFO";
}

// Names that would drive a terminal or forge a line, from a pack that is otherwise fine.
class KeshPackNames : public ::testing::Test {
protected:
    void SetUp() override {
        pack_.entry(0, "\x1b]0;owned\x07title.wav", patternBytes(100, 1));
        pack_.entry(1, "two\nlines.wav", patternBytes(100, 2));
        // Windows-1252 gives the byte 9D no character, so it decodes to the control character
        // U+009D, which is C2 9D in UTF-8.
        pack_.entry(2, "osc\x9d.wav", patternBytes(100, 3));  // U+009D once decoded
        pack_.entry(3, "..\\back\\slash\x7f.wav", patternBytes(100, 4));
        pack_.write(folder_.file("names.wad"));
    }

    // Shown escaped, and no control character but the line ends of the output itself.
    static void expectEscaped(const std::string& text, const char* what) {
        // All four names are required, so a command passes only if its output mentions each entry
        // of the pack.
        for (const char* shown :
             {"\\x1b]0;owned\\x07title.wav", "two\\x0alines.wav", "osc\\x9d.wav", "slash\\x7f.wav"})
            EXPECT_NE(text.find(shown), std::string::npos) << what << ": " << shown << "\n" << text;
        // The cast matters where char is signed: bytes of UTF-8 from 0x80 up would be negative and
        // look like control characters.
        for (const char c : text)
            EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
                << what << ": control character " << static_cast<int>(c);
        // The loop above lets C2 and 9D pass as ordinary high bytes, so the raw control character
        // needs a search of its own.
        EXPECT_EQ(text.find("\xC2\x9D"), std::string::npos) << what;
    }

    TempFolder folder_;
    PackBuilder pack_;
};

TEST_F(KeshPackNames, ControlCharactersAreShownEscaped) {
    const ToolRun list = keshPack({"list", folder_.file("names.wad")}, folder_);
    expectEscaped(list.out, "list");
    // Backslashes, common in names from Windows, stay as they are.
    EXPECT_NE(list.out.find("..\\back\\slash\\x7f.wav"), std::string::npos);
    // The heading and 123 rows. The line end in entry 1's name would add another line if it were
    // printed raw.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 124);
    expectEscaped(keshPack({"check", folder_.file("names.wad")}, folder_).out, "check");

    // Run twice on purpose: the first run writes the files, and the second finds them there and
    // has to name each one in an error.
    const std::vector<std::string> all = {"extract", folder_.file("names.wad"), "0", "1", "2", "3",
                                          "-o",      folder_.file("out")};
    const ToolRun extract = keshPack(all, folder_);
    EXPECT_EQ(extract.status, 0) << extract.err;
    expectEscaped(extract.out, "extract");
    // Written under their real names all the same.
    EXPECT_EQ(readWholeFile(folder_.file("out/\x1b]0;owned\x07title.wav")), patternBytes(100, 1));
    EXPECT_EQ(readWholeFile(folder_.file("out/two\nlines.wav")), patternBytes(100, 2));
    // Their error lines too.
    expectEscaped(keshPack(all, folder_).err, "extract again");

    // And the records diff reports.
    PackBuilder changed;
    // The same four names with other bytes, so that diff has a difference to report for each of
    // them.
    changed.entry(0, "\x1b]0;owned\x07title.wav", patternBytes(100, 5));
    changed.entry(1, "two\nlines.wav", patternBytes(100, 6));
    changed.entry(2, "osc\x9d.wav", patternBytes(100, 7));
    changed.entry(3, "..\\back\\slash\x7f.wav", patternBytes(100, 8));
    changed.write(folder_.file("changed.wad"));
    expectEscaped(
        keshPack({"diff", folder_.file("names.wad"), folder_.file("changed.wad")}, folder_).out,
        "diff");
    // A path given on the command line holds what UTF-8 can: the C1 controls at both ends of
    // their range are escaped, the character after them is not.
    const std::string edges = folder_.file("c1 \xC2\x80 \xC2\x9F \xC2\xA0.wad");
    std::filesystem::copy_file(folder_.file("names.wad"), edges);
    const ToolRun checked = keshPack({"check", edges}, folder_);
    EXPECT_NE(checked.out.find("c1 \\x80 \\x9f \xC2\xA0.wad: 0 sounds"), std::string::npos)
        << checked.out;
    // The packs' own paths, too, where diff names the one an entry cannot be read in.
    PackBuilder cut;
    // A pack without data ends after its directory, at 536 + 123 * 268 = 33500 bytes, so an entry
    // at 40000 lies wholly past the end.
    cut.record(0, "a.wav", 100, 40000);
    cut.write(folder_.file("cut\x1b[31m.wad"));
    PackBuilder whole;
    whole.entry(0, "a.wav", patternBytes(100, 1));
    whole.write(folder_.file("whole.wad"));
    const ToolRun paths =
        keshPack({"diff", folder_.file("whole.wad"), folder_.file("cut\x1b[31m.wad")}, folder_);
    EXPECT_NE(paths.out.find("cut\\x1b[31m.wad"), std::string::npos) << paths.out;
    EXPECT_EQ(paths.out.find('\x1b'), std::string::npos) << paths.out;

    // JSON has its own escapes for control characters, so after parsing the names are the real
    // ones, without the backslash forms meant for a terminal.
    const ToolRun json = keshPack({"list", folder_.file("names.wad"), "--json"}, folder_);
    const nlohmann::json records = nlohmann::json::parse(json.out).at("records");
    EXPECT_EQ(records[0].at("name"), "\x1b]0;owned\x07title.wav");
    EXPECT_EQ(records[2].at("name"), "osc\u009D.wav");
}

TEST_F(KeshPackNames, OutputThatCannotBeWrittenFails) {
    // A full device of the test's own, never the machine's: its folder may forbid devices.
    const std::string full = folder_.file("full");
    if (!makeFullDevice(full)) GTEST_SKIP() << "only root makes a device";
    // A device can be created on a file system mounted without device support and still refuse to
    // open. Trying it first turns that case into a skip instead of a misleading failure.
    if (const int fd = ::open(full.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0)
        ::close(fd);
    else
        GTEST_SKIP() << "the test's folder does not open devices";
    for (const char* command : {"list", "check"}) {
        // Built by hand because standard output has to go to the full device, while keshPack would
        // read it through a pipe.
        const std::string line = quoted(KESH_PACK) + " " + command + " " +
                                 quoted(folder_.file("names.wad")) + " >" + quoted(full) + " 2>" +
                                 quoted(folder_.file("stderr.txt"));
        const int status = std::system(line.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << command;
        const std::vector<char> err = readWholeFile(folder_.file("stderr.txt"));
        EXPECT_EQ(std::string(err.begin(), err.end()),
                  "kesh-pack: standard output: No space left on device.\n")
            << command;
    }
}

TEST(KeshPackCheck, SoundsThePlayerRefusesAreUnplayable) {
    TempFolder folder;
    PackBuilder pack;
    // Channel counts with the reason each is refused, or null where the sound is playable. The two
    // different reasons show that 1024 channels fail another test than 9 and 16 do.
    const std::vector<std::pair<int, const char*>> rows = {
        {1, nullptr},
        {8, nullptr},
        {9, "Unsupported number of audio channels."},
        {16, "Unsupported number of audio channels."},
        {1024, "Unsupported channel count."},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        pack.entry(static_cast<int>(i), std::to_string(rows[i].first) + ".wav",
                   makeWav({.sampleRate = 8000, .channels = rows[i].first, .seconds = 0.01}));
    pack.write(folder.file("channels.wad"));
    const ToolRun run = keshPack({"check", folder.file("channels.wad")}, folder);
    EXPECT_EQ(run.status, 1);
    // The five entries split into 2 playable and 3 bad, and 123 - 5 = 118 records are empty.
    EXPECT_NE(run.out.find("2 sounds, 118 empty, 3 bad"), std::string::npos) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string line = "entry " + std::to_string(i) + " (" +
                                 std::to_string(rows[i].first) + ".wav): unplayable: ";
        // Finding the line has to agree with whether a reason is given. For a playable sound the
        // search is for the bare "unplayable: " line of that entry, which must be absent whatever
        // reason might follow it.
        EXPECT_EQ(run.out.find(line + (rows[i].second ? rows[i].second : "")) != std::string::npos,
                  rows[i].second != nullptr)
            << line << "\n"
            << run.out;
    }
}

}  // namespace
