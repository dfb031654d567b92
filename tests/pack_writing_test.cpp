// Writing packs: a copy with entries replaced, a new pack built from files, and every check made
// before the first byte is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/entry_input.h"
#include "pack/new_pack.h"
#include "pack/pack_build.h"
#include "pack/pack_difference.h"
#include "pack/pack_format.h"
#include "pack/pack_replacement.h"
#include "platform/files/replacing_file.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

void writePack(NewPack& pack, const std::string& path) {
    ReplacingFile::Options options;
    options.replaceExisting = false;
    options.durable = true;
    ReplacingFile file(path, options);
    pack.writeTo(file);
    file.commit();
}

// The problems a refused plan names, as "index: reason"; empty when the plan was not refused.
std::vector<std::string> refusalOf(const std::function<void()>& plan) {
    std::vector<std::string> problems;
    try {
        plan();
    } catch (const PackRefused& refused) {
        for (const EntryProblem& problem : refused.problems())
            problems.push_back(std::to_string(problem.index) + ": " + problem.reason);
    }
    return problems;
}

// "" when the two are the same bytes, else where they first part.
std::string firstDifference(const std::vector<char>& actual, const std::vector<char>& expected) {
    const auto [at, _] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto position = static_cast<std::size_t>(at - actual.begin());
    if (position == actual.size() && position == expected.size()) return "";
    if (position == actual.size() || position == expected.size())
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    return "byte " + std::to_string(position) + ": " +
           std::to_string(static_cast<unsigned char>(*at)) + " instead of " +
           std::to_string(static_cast<unsigned char>(expected[position]));
}

// Ends the test run rather than letting it hang, should an open of a FIFO ever wait for a writer.
class Watchdog {
public:
    Watchdog() { ::alarm(20); }
    ~Watchdog() { ::alarm(0); }
};

void putLittleEndian32(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::size_t recordAt(int index) {
    return pack_format::kDirectoryOffset +
           static_cast<std::size_t>(index) * pack_format::kRecordSize;
}

// A pack with what a copy must keep: a header of its own, names with bytes after their zero,
// bytes no record points at, and records that cannot be read.
class PackWriting : public ::testing::Test {
protected:
    void SetUp() override {
        builder_.poke(0, patternBytes(pack_format::kDirectoryOffset, 9));
        for (int i = 0; i < 5; ++i)
            builder_.entry(i, "sound" + std::to_string(i) + ".wav",
                           patternBytes(1000 + 100 * static_cast<std::size_t>(i), i));
        builder_.record(5, std::string("junk\0after the name", 19), 0, 12345);
        const auto size = static_cast<std::uint32_t>(builder_.bytes().size());
        builder_.poke(size, patternBytes(777, 42));  // no record points here
        builder_.record(6, "offset-top-bit.wav", 10, 0x80000000u);
        builder_.write(packPath());
        pack_.open(packPath());
    }

    std::string packPath() const { return folder_.file("pack.wad"); }
    std::string input(const std::string& name, const std::vector<char>& bytes) const {
        writeWholeFile(folder_.file(name), bytes);
        return folder_.file(name);
    }

    TempFolder folder_;
    PackBuilder builder_;
    AudioPack pack_;
};

// The new data goes where the old was when it fits there, else where no record's data is: here
// over the 777 bytes no record points at, and on behind the end.
TEST_F(PackWriting, ReplacingChangesOnlyTheReplacedRecordsAndPutsTheirDataWhereSpaceIsFree) {
    const std::vector<char> one = patternBytes(3000, 100), three = patternBytes(17, 101);
    NewPack planned =
        kesh::planReplacement(pack_, {{1, input("one.wav", one), std::nullopt},
                                      {3, input("three.wav", three), "new name \u00E9.wav"}});
    writePack(planned, folder_.file("out.wad"));

    // The old pack byte for byte, but for the replaced records' fields and the new data.
    std::vector<char> expected = builder_.bytes();
    const auto free = static_cast<std::uint32_t>(expected.size() - 777);
    const auto threeAt = static_cast<std::uint32_t>(pack_.record(3).offset);
    putLittleEndian32(expected, recordAt(1) + pack_format::kLengthField, 3000);
    putLittleEndian32(expected, recordAt(1) + pack_format::kOffsetField, free);
    const std::string name = "new name \xE9.wav";
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(recordAt(3)), pack_format::kNameSize,
                0);
    std::copy(name.begin(), name.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(recordAt(3)));
    putLittleEndian32(expected, recordAt(3) + pack_format::kLengthField, 17);
    std::copy(three.begin(), three.end(), expected.begin() + threeAt);
    expected.resize(free);
    expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(firstDifference(readWholeFile(folder_.file("out.wad")), expected), "");

    // The window reads the new entries, and the others as before.
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 1), one);
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 3), three);
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 2), builder_.entryData(2));
    AudioPack written;
    EXPECT_EQ(written.open(folder_.file("out.wad"))[3], "new name \u00E9.wav");
}

TEST_F(PackWriting, AnEmptyFileLeavesItsRecordWithoutData) {
    NewPack planned = kesh::planReplacement(pack_, {{2, input("empty.wav", {}), std::nullopt}});
    writePack(planned, folder_.file("out.wad"));
    AudioPack written;
    written.open(folder_.file("out.wad"));
    EXPECT_EQ(written.record(2).length, 0u);
    EXPECT_EQ(written.record(2).offset, pack_.record(2).offset);
    EXPECT_EQ(readWholeFile(folder_.file("out.wad")).size(), builder_.bytes().size());
}

TEST_F(PackWriting, BuildingFromTheTemplateAloneGivesTheSamePack) {
    // Only a pack laid out as a build lays it out comes back byte for byte: the bytes behind
    // the last entry and the unreadable record are not part of it.
    PackBuilder sequential;
    sequential.poke(0, patternBytes(pack_format::kDirectoryOffset, 9));
    for (int i = 0; i < 5; ++i) sequential.entry(i, pack_.name(i), builder_.entryData(i));
    sequential.record(5, std::string("junk\0after the name", 19), 0, 12345);
    // Too long a name for a file of its own: it keeps the template's entry.
    sequential.entry(6, std::string(260, 'L'), patternBytes(99, 6));
    sequential.write(folder_.file("sequential.wad"));
    AudioPack like;
    like.open(folder_.file("sequential.wad"));
    std::filesystem::create_directory(folder_.file("none"));

    NewPack planned = kesh::planBuild({folder_.file("none"), &like, std::nullopt});
    writePack(planned, folder_.file("out.wad"));
    EXPECT_EQ(firstDifference(readWholeFile(folder_.file("out.wad")), sequential.bytes()), "");
}

TEST_F(PackWriting, BuildingTakesTheFolderFilesInPlaceOfTheTemplateEntries) {
    std::filesystem::create_directory(folder_.file("dir"));
    const std::vector<char> two = patternBytes(4321, 77);
    writeWholeFile(folder_.file("dir/sound2.wav"), two);
    // The template's unreadable record needs a file to take its place.
    writeWholeFile(folder_.file("dir/offset-top-bit.wav"), patternBytes(10, 78));

    NewPack planned = kesh::planBuild({folder_.file("dir"), &pack_, std::nullopt});
    writePack(planned, folder_.file("out.wad"));
    AudioPack written;
    written.open(folder_.file("out.wad"));
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 2), two);
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 6), patternBytes(10, 78));
    for (const int kept : {0, 1, 3, 4})
        EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), kept), builder_.entryData(kept))
            << kept;
    std::vector<int> changed;
    for (const RecordDifference& difference : kesh::differingRecords(pack_, written))
        changed.push_back(difference.index);
    EXPECT_EQ(changed, (std::vector<int>{2, 6}));
}

// Laid out by hand, with the positions a reader of the format finds the fields at: a writer
// that puts a field one byte off, or records at the wrong stride, fails here.
TEST(PackWritingByteLayout, FieldsLandWhereTheFormatPutsThem) {
    TempFolder folder;
    std::vector<char> pack(33500 + 10, 0);
    pack[0] = 'H';
    pack[535] = 'h';
    pack[536] = 'a';     // record 0's name
    pack[796] = 4;       // record 0's length: 4
    pack[800] = '\xDC';  // record 0's offset: 33500 = 0x82DC
    pack[801] = '\x82';
    pack[804] = 'b';    // record 1's name
    pack[33232] = 'z';  // record 122's name
    std::copy_n("ABCDtrail!", 10, pack.begin() + 33500);
    writeWholeFile(folder.file("hand.wad"), pack);
    writeWholeFile(folder.file("x"), {'x', 'y', 'z'});
    writeWholeFile(folder.file("q"), {'q', 'r'});
    AudioPack source;
    source.open(folder.file("hand.wad"));

    NewPack replaced = kesh::planReplacement(
        source, {{1, folder.file("x"), std::nullopt}, {122, folder.file("q"), "Q"}});
    writePack(replaced, folder.file("replaced.wad"));
    std::vector<char> expected = pack;
    // The new data goes where no record points, over "trail", in the order given.
    expected[1064] = 3;       // record 1's length
    expected[1068] = '\xE0';  // record 1's offset: 33504 = 0x82E0
    expected[1069] = '\x82';
    expected[33232] = 'Q';  // record 122's name, length and offset
    expected[33492] = 2;
    expected[33496] = '\xE3';  // 33507 = 0x82E3
    expected[33497] = '\x82';
    std::copy_n("xyzqr", 5, expected.begin() + 33504);
    EXPECT_EQ(firstDifference(readWholeFile(folder.file("replaced.wad")), expected), "");

    // A build without a template: 536 zero bytes, then the directory, then the entries.
    std::filesystem::create_directory(folder.file("dir"));
    writeWholeFile(folder.file("dir/a"), {'1', '2'});
    writeWholeFile(folder.file("dir/b"), {'3', '4', '5'});
    NewPack built =
        kesh::planBuild({folder.file("dir"), nullptr, std::vector<std::string>{"a", "", "b"}});
    writePack(built, folder.file("built.wad"));
    expected.assign(33505, 0);
    expected[536] = 'a';
    expected[796] = 2;
    expected[800] = '\xDC';  // 33500
    expected[801] = '\x82';
    expected[1072] = 'b';  // record 2
    expected[1332] = 3;
    expected[1336] = '\xDE';  // 33502
    expected[1337] = '\x82';
    std::copy_n("12345", 5, expected.begin() + 33500);
    EXPECT_EQ(firstDifference(readWholeFile(folder.file("built.wad")), expected), "");
}

TEST_F(PackWriting, NamesAreCheckedBeforeAnythingIsWritten) {
    const std::string file = input("x.wav", {'x'});
    const std::vector<std::pair<std::string, std::string>> table = {
        {"snow\u2603.wav", "the name cannot be written in Windows-1252 (U+2603)"},
        {std::string(260, 'n'), "the name is 260 bytes; a record holds at most 259"},
        {std::string(130, '\xC3'), "the name cannot be written in Windows-1252 (byte 0xC3)"},
    };
    for (const auto& row : table) {
        const std::string& name = row.first;
        EXPECT_EQ(refusalOf([&] {
                      kesh::planReplacement(pack_, {{0, file, name}});
                  }),
                  std::vector<std::string>{"0: " + row.second});
    }
    // 259 bytes, and 259 characters that take two bytes each in UTF-8, fit.
    EXPECT_TRUE(refusalOf([&] {
                    kesh::planReplacement(pack_, {{0, file, std::string(259, 'n')}});
                }).empty());
    std::string accented;
    for (int i = 0; i < 259; ++i) accented += "\u00E9";
    EXPECT_TRUE(refusalOf([&] { kesh::planReplacement(pack_, {{0, file, accented}}); }).empty());
}

TEST_F(PackWriting, FilesThatCannotBeEntriesAreRefusedEachByTheirEntry) {
    const Watchdog watchdog;
    std::filesystem::create_directory(folder_.file("folder"));
    ASSERT_EQ(::mkfifo(folder_.file("fifo").c_str(), 0600), 0);
    // A sparse file takes no room: 2 GiB, one byte more than a length with the top bit clear.
    const std::string huge = folder_.file("huge");
    writeWholeFile(huge, {});
    std::filesystem::resize_file(huge, 0x80000000u);
    const std::string fits = folder_.file("fits");
    writeWholeFile(fits, {});
    std::filesystem::resize_file(fits, 0x7FFFFFFFu);

    const std::vector<std::string> problems = refusalOf([&] {
        kesh::planReplacement(pack_, {{0, folder_.file("folder"), std::nullopt},
                                      {1, folder_.file("fifo"), std::nullopt},
                                      {2, "/dev/null", std::nullopt},
                                      {3, folder_.file("missing"), std::nullopt},
                                      {4, huge, std::nullopt},
                                      {4, fits, std::nullopt}});
    });
    EXPECT_EQ(problems,
              (std::vector<std::string>{
                  "0: " + folder_.file("folder") + " is not a regular file",
                  "1: " + folder_.file("fifo") + " is not a regular file",
                  "2: /dev/null is not a regular file",
                  "3: " + folder_.file("missing") + ": File not found",
                  "4: " + huge + " is 2147483648 bytes; an entry holds at most 2147483647",
                  "4: the entry is selected more than once",
              }));
    // The largest entry there can be is planned (not written).
    EXPECT_TRUE(refusalOf([&] {
                    kesh::planReplacement(pack_, {{4, fits, std::nullopt}});
                }).empty());
}

// A file whose size is not what it holds, as each of /proc's says it holds nothing, is refused
// rather than put in as an empty entry, for replace and for build's folder alike; a file that
// truly holds nothing still empties its record.
TEST_F(PackWriting, AFileThatSaysItHoldsNothingYetHoldsBytesIsRefused) {
    const std::string status = "/proc/self/status";
    std::error_code error;
    if (std::filesystem::file_size(status, error) != 0 || error)
        GTEST_SKIP() << "no /proc whose files say they hold nothing";
    const std::string told = " says it holds 0 bytes, yet holds more";
    EXPECT_EQ(refusalOf([&] {
                  kesh::planReplacement(pack_, {{2, status, std::nullopt}});
              }),
              (std::vector<std::string>{"2: " + status + told}));
    EXPECT_EQ(refusalOf([&] {
                  kesh::planBuild({"/proc/self", nullptr, std::vector<std::string>{"status"}});
              }),
              (std::vector<std::string>{"0: /proc/self/status" + told}));
    const std::string empty = input("empty.wav", {});
    NewPack planned = kesh::planReplacement(pack_, {{2, empty, std::nullopt}});
    ASSERT_EQ(planned.changes().size(), 1u);
    EXPECT_EQ(planned.changes()[0].newLength, 0u);
}

// The file given for an entry is the one a link names: only a folder's own files must be no links.
TEST_F(PackWriting, AReplacementNamedThroughALinkIsTheFileItNames) {
    const std::vector<char> bytes = patternBytes(3000, 31);
    std::filesystem::create_symlink(input("real.wav", bytes), folder_.file("link.wav"));
    NewPack planned = kesh::planReplacement(pack_, {{2, folder_.file("link.wav"), std::nullopt}});
    writePack(planned, folder_.file("out.wad"));
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 2), bytes);
}

// A template of the directory alone, 33,500 bytes, is a pack as any other.
TEST(PackWritingLimits, TheSmallestPackIsATemplateToo) {
    TempFolder folder;
    PackBuilder smallest;
    smallest.record(0, "a.wav", 0, 0).record(1, "b.wav", 0, 0);
    smallest.write(folder.file("pack.wad"));
    ASSERT_EQ(smallest.bytes().size(), pack_format::kMinimumPackSize);
    std::filesystem::create_directory(folder.file("dir"));
    writeWholeFile(folder.file("dir/b.wav"), {'b', 'e'});
    AudioPack like;
    like.open(folder.file("pack.wad"));
    NewPack planned = kesh::planBuild({folder.file("dir"), &like, std::nullopt});
    writePack(planned, folder.file("out.wad"));
    AudioPack written;
    EXPECT_EQ(written.open(folder.file("out.wad"))[0], "a.wav");
    EXPECT_EQ(written.record(0).length, 0u);
    EXPECT_EQ(entryFromWindowCode(folder.file("out.wad"), 1), std::vector<char>({'b', 'e'}));
}

TEST(PackWritingLimits, NoEntryStartsPastTheLastOffsetAPackCanPointAt) {
    TempFolder folder;
    PackBuilder().write(folder.file("pack.wad"));
    writeWholeFile(folder.file("one"), {'1'});
    const std::string big = folder.file("big");
    writeWholeFile(big, {});
    std::filesystem::resize_file(big, 0x7FFFFFFFu - 33500);
    AudioPack pack;
    pack.open(folder.file("pack.wad"));

    // Replacing appends behind the pack: the second entry starts at 0x7FFFFFFF, the last offset
    // there is, and a third one byte further on cannot.
    EXPECT_TRUE(refusalOf([&] {
                    kesh::planReplacement(
                        pack, {{0, big, std::nullopt}, {1, folder.file("one"), std::nullopt}});
                }).empty());
    EXPECT_EQ(refusalOf([&] {
                  kesh::planReplacement(pack, {{0, big, std::nullopt},
                                               {1, folder.file("one"), std::nullopt},
                                               {2, folder.file("one"), std::nullopt}});
              }),
              std::vector<std::string>{"2: its data would start at byte 2147483648, past the last "
                                       "offset a pack can point at (2147483647)"});

    // A build lays the entries out from the end of the directory, in record order.
    std::filesystem::create_directory(folder.file("dir"));
    std::filesystem::copy_file(folder.file("one"), folder.file("dir/a"));
    std::filesystem::create_hard_link(big, folder.file("dir/b"));
    std::filesystem::copy_file(folder.file("one"), folder.file("dir/c"));
    std::filesystem::copy_file(folder.file("one"), folder.file("dir/d"));
    EXPECT_TRUE(
        refusalOf([&] {
            kesh::planBuild({folder.file("dir"), nullptr, std::vector<std::string>{"b", "c"}});
        }).empty());
    EXPECT_EQ(refusalOf([&] {
                  kesh::planBuild(
                      {folder.file("dir"), nullptr, std::vector<std::string>{"a", "b", "c", "d"}});
              }),
              std::vector<std::string>{"2: its data would start at byte 2147483648, past the last "
                                       "offset a pack can point at (2147483647)"});
}

// A pack of 2 GiB or more is edited as any other: its new data goes where space is free, below
// the last offset a pack can point at, or, where there is none, the pack is compacted.
TEST(PackWritingLimits, APackPastTheLastOffsetTakesNewDataWhereSpaceIsFree) {
    TempFolder folder;
    PackBuilder().write(folder.file("pack.wad"));
    std::filesystem::resize_file(folder.file("pack.wad"), 0x80000000u);
    writeWholeFile(folder.file("one"), {'1'});
    AudioPack pack;
    pack.open(folder.file("pack.wad"));
    NewPack planned = kesh::planReplacement(pack, {{7, folder.file("one"), std::nullopt}});
    writePack(planned, folder.file("out.wad"));
    AudioPack written;
    written.open(folder.file("out.wad"));
    EXPECT_EQ(written.record(7).offset, 33500);
    EXPECT_EQ(written.size(), 0x80000000u);
    EXPECT_EQ(entryFromWindowCode(folder.file("out.wad"), 7), std::vector<char>{'1'});
}

TEST_F(PackWriting, BuildingRefusesEveryEntryItCannotFill) {
    const Watchdog watchdog;
    std::filesystem::create_directory(folder_.file("dir"));
    ASSERT_EQ(::mkfifo(folder_.file("dir/sound1.wav").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder_.file("nowhere"), folder_.file("dir/sound3.wav"));
    EXPECT_EQ(refusalOf([&] {
                  kesh::planBuild({folder_.file("dir"), &pack_, std::nullopt});
              }),
              (std::vector<std::string>{
                  "1: " + folder_.file("dir/sound1.wav") + " is not a regular file",
                  "3: " + folder_.file("dir/sound3.wav") + " is a link",
                  "6: the template's entry cannot be read (I/O error 131), and there is no " +
                      folder_.file("dir/offset-top-bit.wav"),
              }));
    // Without a template every name needs its file.
    EXPECT_EQ(refusalOf([&] {
                  kesh::planBuild({folder_.file("dir"), nullptr,
                                   std::vector<std::string>{"", "x.wav", "dir\\"}});
              }),
              (std::vector<std::string>{"1: there is no " + folder_.file("dir/x.wav"),
                                        "2: the name names no file"}));
    // With one too: the template's entry under such a name could never be saved. An empty name
    // leaves a record empty where the template's is (record 5), and is refused where it is not.
    EXPECT_EQ(
        refusalOf([&] {
            kesh::planBuild({folder_.file("dir"), &pack_,
                             std::vector<std::string>{"..", "sub/", "C:", "sound3.wav", "", ""}});
        }),
        (std::vector<std::string>{
            "0: the name names no file", "1: the name names no file", "2: the name names no file",
            "3: " + folder_.file("dir/sound3.wav") + " is a link", "4: the name names no file"}));
}

TEST_F(PackWriting, ListedNamesAreWrittenInTheCodePage) {
    std::filesystem::create_directory(folder_.file("dir"));
    writeWholeFile(folder_.file("dir/caf\u00E9 \u20AC.wav"), patternBytes(5, 5));
    writeWholeFile(folder_.file("dir/snow\u2603.wav"), patternBytes(5, 6));
    const std::vector<std::string> names = {"sounds\\caf\u00E9 \u20AC.wav"};
    NewPack planned = kesh::planBuild({folder_.file("dir"), nullptr, names});
    writePack(planned, folder_.file("out.wad"));
    const std::vector<char> bytes = readWholeFile(folder_.file("out.wad"));
    const std::string stored = "sounds\\caf\xE9 \x80.wav";
    EXPECT_EQ(std::string(bytes.data() + recordAt(0), stored.size() + 1), stored + '\0');
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 0), patternBytes(5, 5));

    EXPECT_EQ(refusalOf([&] {
                  kesh::planBuild({folder_.file("dir"), &pack_,
                                   std::vector<std::string>{"a", "snow\u2603.wav"}});
              }),
              std::vector<std::string>{"1: the name cannot be written in Windows-1252 (U+2603)"});
}

TEST_F(PackWriting, AFileSharedByNamesGoesWhereExtractAllTookItFrom) {
    PackBuilder shared;
    shared.record(0, "a.wav", 0, 0);  // empty: extract-all skips it
    shared.entry(1, "a.wav", patternBytes(10, 1));
    shared.entry(2, "sub\\a.wav", patternBytes(20, 2));  // the same file name again
    shared.write(folder_.file("shared.wad"));
    AudioPack like;
    like.open(folder_.file("shared.wad"));
    std::filesystem::create_directory(folder_.file("dir"));
    writeWholeFile(folder_.file("dir/a.wav"), patternBytes(30, 3));

    NewPack planned = kesh::planBuild({folder_.file("dir"), &like, std::nullopt});
    writePack(planned, folder_.file("out.wad"));
    AudioPack written;
    written.open(folder_.file("out.wad"));
    EXPECT_EQ(written.record(0).length, 0u);
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 1), patternBytes(30, 3));
    EXPECT_EQ(entryFromWindowCode(folder_.file("out.wad"), 2), patternBytes(20, 2));

    // Without a template, the record the file does not go to has nothing to hold: it is refused
    // for that reason, although the file is there.
    EXPECT_EQ(refusalOf([&] {
                  kesh::planBuild({folder_.file("dir"), nullptr,
                                   std::vector<std::string>{"a.wav", "sub/a.wav"}});
              }),
              std::vector<std::string>{"1: " + folder_.file("dir/a.wav") +
                                       " is the file of entry 0 (a.wav), which has the same "
                                       "file name"});
}

// A record's difference as one line, to compare whole lists of them.
std::string describe(const RecordDifference& difference) {
    return std::to_string(difference.index) + " " + difference.oldName + " -> " +
           difference.newName + ", " + std::to_string(difference.oldLength) + " -> " +
           std::to_string(difference.newLength) + ", bytes " +
           std::to_string(static_cast<int>(difference.bytes));
}

std::vector<std::string> describe(const std::vector<RecordDifference>& differences) {
    std::vector<std::string> lines;
    for (const RecordDifference& difference : differences) lines.push_back(describe(difference));
    return lines;
}

// The changes a plan reports are what a comparison of the written pack with the old one finds:
// each kind of record, kept, replaced by other or the same bytes, renamed, emptied, one that ran
// past the end of the old pack and reaches into the appended data, and kept ones whose bytes lie
// over the directory.
TEST_F(PackWriting, APlansChangesAreWhatTheWrittenPackHolds) {
    PackBuilder withRecordPastTheEnd = builder_;
    const auto size = static_cast<std::uint32_t>(builder_.bytes().size());
    withRecordPastTheEnd.record(7, "reaches-new-data.wav", 20, size - 10);
    withRecordPastTheEnd.write(folder_.file("past.wad"));
    AudioPack past;
    past.open(folder_.file("past.wad"));
    // Record 8's entry lies over the directory's record 0, whose fields a replace rewrites, and
    // record 9's over record 2's, which it keeps.
    PackBuilder overTheDirectory = builder_;
    overTheDirectory.record(8, "over-record-0.wav", 300, pack_format::kDirectoryOffset + 100);
    overTheDirectory.record(9, "over-record-2.wav", 200,
                            pack_format::kDirectoryOffset + 2 * pack_format::kRecordSize);
    overTheDirectory.write(folder_.file("over.wad"));
    AudioPack over;
    over.open(folder_.file("over.wad"));

    const std::string same = input("same.wav", builder_.entryData(2));
    std::vector<char> lastByte = builder_.entryData(3);
    lastByte.back() ^= 1;
    const std::string changed = input("changed.wav", lastByte);
    const std::string other = input("other.wav", patternBytes(1000, 77));  // entry 0's length
    // Too long for entry 0's place: it moves, and its fields change.
    const std::string bigger = input("bigger.wav", patternBytes(1500, 78));
    const std::string empty = input("empty.wav", {});
    std::filesystem::create_directory(folder_.file("dir"));
    writeWholeFile(folder_.file("dir/sound1.wav"), builder_.entryData(1));
    writeWholeFile(folder_.file("dir/sound4.wav"), patternBytes(5, 5));
    // The template's record cannot be read; the file of its length can.
    writeWholeFile(folder_.file("dir/offset-top-bit.wav"), patternBytes(10, 6));

    struct Case {
        const char* what;
        AudioPack* before;
        std::function<NewPack()> plan;
        std::size_t changes;
    };
    const std::vector<Case> table = {
        {"replace", &pack_,
         [&] {
             return kesh::planReplacement(pack_, {{0, other, std::nullopt},
                                                  {2, same, std::nullopt},
                                                  {3, changed, std::nullopt},
                                                  {4, same, "r\u00E9nomm\u00E9 \u20AC.wav"},
                                                  {1, empty, std::nullopt}});
         },
         4},
        {"replace past the end", &past,
         [&] {
             return kesh::planReplacement(past, {{0, bigger, std::nullopt}});
         },
         2},
        {"replace under an entry over the directory", &over,
         [&] {
             return kesh::planReplacement(over, {{0, bigger, std::nullopt}});
         },
         2},
        {"build like", &pack_,
         [&] {
             return kesh::planBuild({folder_.file("dir"), &pack_, {}});
         },
         2},
    };
    for (const Case& row : table) {
        NewPack planned = row.plan();
        const std::string target = folder_.file(std::string(row.what) + ".wad");
        writePack(planned, target);
        AudioPack written;
        written.open(target);
        EXPECT_EQ(describe(planned.changes()),
                  describe(kesh::differingRecords(*row.before, written)))
            << row.what;
        EXPECT_EQ(planned.changes().size(), row.changes) << row.what;
    }

    // Without a template: against a pack whose records are all empty.
    NewPack planned = kesh::planBuild(
        {folder_.file("dir"), nullptr, std::vector<std::string>{"", "x\\sound1.wav"}});
    writePack(planned, folder_.file("listed.wad"));
    AudioPack none, written;
    written.open(folder_.file("listed.wad"));
    EXPECT_EQ(describe(planned.changes()), describe(kesh::differingRecords(none, written)));
    EXPECT_EQ(planned.changes().size(), 1u);
}

// A folder file of its template entry's length is compared with the entry as it is copied; the
// changes are the written pack's whether they are asked for before the pack is written or after,
// and a difference in the first byte or the last is found.
TEST_F(PackWriting, ABuildsChangesComparedWhileCopyingAreWhatTheWrittenPackHolds) {
    std::filesystem::create_directory(folder_.file("dir"));
    std::vector<char> lastByte = builder_.entryData(1);
    lastByte.back() ^= 1;
    writeWholeFile(folder_.file("dir/sound1.wav"), lastByte);
    writeWholeFile(folder_.file("dir/sound2.wav"), builder_.entryData(2));
    std::vector<char> firstByte = builder_.entryData(3);
    firstByte.front() ^= 1;
    writeWholeFile(folder_.file("dir/sound3.wav"), firstByte);
    // The template's record cannot be read; the file of its length can.
    writeWholeFile(folder_.file("dir/offset-top-bit.wav"), patternBytes(10, 6));

    for (const bool askedFirst : {true, false}) {
        NewPack planned = kesh::planBuild({folder_.file("dir"), &pack_, std::nullopt});
        std::vector<std::string> before;
        if (askedFirst) before = describe(planned.changes());
        const std::string target = folder_.file(askedFirst ? "first.wad" : "after.wad");
        writePack(planned, target);
        AudioPack written;
        written.open(target);
        const std::vector<std::string> found = describe(kesh::differingRecords(pack_, written));
        EXPECT_EQ(describe(planned.changes()), found) << askedFirst;
        if (askedFirst) {
            EXPECT_EQ(before, found);
        }
        const auto differ = [&](int index) {
            for (const RecordDifference& change : planned.changes())
                if (change.index == index) return change.bytes == RecordDifference::Bytes::Differ;
            return false;
        };
        EXPECT_TRUE(differ(1)) << askedFirst;
        EXPECT_FALSE(differ(2)) << askedFirst;
        EXPECT_TRUE(differ(3)) << askedFirst;
    }
}

// The bytes this process has read so far, as the kernel counts them; nothing where it does not.
std::optional<std::uint64_t> bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

// 123 records that all point at one large range, as a pack of one sound under every name would:
// each comparison reads the range once and what it is compared with once, never once a record.
// Records that start at the same bytes but end apart are compared each over its own length: the
// shorter one, which ends before the bytes differ, is the same; the longer ones differ, whichever
// comes first.
TEST(PackComparisonReads, RecordsThatStartTogetherAreComparedOverTheirOwnLengths) {
    TempFolder folder;
    const auto start = static_cast<std::uint32_t>(pack_format::kMinimumPackSize);
    PackBuilder older;
    older.entry(0, "long.wav", patternBytes(300, 3));
    older.record(1, "prefix.wav", 100, start);
    older.record(2, "long-again.wav", 300, start);
    older.write(folder.file("old.wad"));
    PackBuilder newer = older;
    newer.bytes()[start + 200] ^= 1;
    newer.write(folder.file("new.wad"));
    AudioPack a, b;
    a.open(folder.file("old.wad"));
    b.open(folder.file("new.wad"));
    std::vector<int> differing;
    for (const RecordDifference& difference : kesh::differingRecords(a, b)) {
        differing.push_back(difference.index);
        EXPECT_EQ(difference.bytes, RecordDifference::Bytes::Differ) << difference.index;
    }
    EXPECT_EQ(differing, (std::vector<int>{0, 2}));
}

TEST(PackComparisonReads, RecordsSharingOneRangeCostOneReadOfEachSide) {
    if (!bytesRead()) GTEST_SKIP() << "the kernel does not count this process's reads";
    TempFolder folder;
    constexpr std::uint32_t kRange = 16u << 20;
    PackBuilder shared;
    for (int i = 0; i < pack_format::kRecordCount; ++i)
        shared.record(i, "n" + std::to_string(i) + ".wav", kRange,
                      static_cast<std::uint32_t>(pack_format::kMinimumPackSize));
    // Sparse: the range takes no room.
    for (const char* name : {"a.wad", "b.wad"}) {
        shared.write(folder.file(name));
        std::filesystem::resize_file(folder.file(name), pack_format::kMinimumPackSize + kRange);
    }
    const std::string input = folder.file("input.wav");
    writeWholeFile(input, {});
    std::filesystem::resize_file(input, kRange);  // the same bytes as the range
    std::filesystem::create_directory(folder.file("dir"));
    std::filesystem::create_hard_link(input, folder.file("dir/n7.wav"));
    std::filesystem::create_hard_link(input, folder.file("dir/n9.wav"));
    AudioPack a, b;
    a.open(folder.file("a.wad"));
    b.open(folder.file("b.wad"));

    struct Case {
        const char* what;
        std::function<std::size_t()> compare;  // the number of changes found
        std::uint64_t mostBytes;
    };
    const std::vector<Case> table = {
        {"diff of two packs", [&] { return kesh::differingRecords(a, b).size(); }, 2ull * kRange},
        {"diff of a pack with itself", [&] { return kesh::differingRecords(a, a).size(); }, 0},
        {"replace, one file for three records",
         [&] {
             return kesh::planReplacement(a, {{3, input, std::nullopt},
                                              {5, input, std::nullopt},
                                              {8, input, std::nullopt}})
                 .changes()
                 .size();
         },
         2ull * kRange},
        {"build like, one file under two names",
         [&] {
             return kesh::planBuild({folder.file("dir"), &a, std::nullopt}).changes().size();
         },
         2ull * kRange},
    };
    for (const Case& row : table) {
        const std::uint64_t before = *bytesRead();
        EXPECT_EQ(row.compare(), 0u) << row.what;
        const std::uint64_t read = *bytesRead() - before;
        // Besides the ranges, only the headers and the counter itself.
        EXPECT_LE(read, row.mostBytes + 64 * 1024) << row.what;
    }
}

}  // namespace

namespace {

// A pack whose data leaves room to reuse: entries 0 (1,000 bytes at 33,500) and 1 (2,000 at
// 34,500); record 4 shares the middle of entry 1 (500 bytes at 35,500); 500 bytes no record
// points at (36,500); entry 2 (800 at 37,000), whose range record 3 shares; entry 5 (300 at
// 37,800) at the end, 38,100.
class PackLayout : public ::testing::Test {
protected:
    void SetUp() override {
        builder_.entry(0, "a.wav", patternBytes(1000, 1));
        builder_.entry(1, "b.wav", patternBytes(2000, 2));
        builder_.record(4, "inside-b.wav", 500, 35500);
        builder_.poke(36500, patternBytes(500, 9));
        builder_.entry(2, "c.wav", patternBytes(800, 3));
        builder_.record(3, "shares-c.wav", 800, 37000);
        builder_.entry(5, "last.wav", patternBytes(300, 5));
        builder_.write(folder_.file("pack.wad"));
        pack_.open(folder_.file("pack.wad"));
    }

    std::string input(std::size_t size, int seed) {
        const std::string path = folder_.file("in" + std::to_string(inputs_++));
        writeWholeFile(path, patternBytes(size, seed));
        return path;
    }

    // Writes the plan; the written pack's offsets of `records`, and its size, after checking
    // that every record holds what it should and that the plan's changes are the written pack's.
    std::pair<std::vector<std::int32_t>, std::uint64_t> written(
        NewPack planned, const std::map<int, std::vector<char>>& replaced,
        const std::vector<int>& records) {
        const std::string path = folder_.file("out" + std::to_string(outputs_++) + ".wad");
        writePack(planned, path);
        AudioPack out;
        out.open(path);
        for (int i = 0; i < 6; ++i) {
            const auto found = replaced.find(i);
            EXPECT_EQ(entryFromWindowCode(path, i),
                      found != replaced.end() ? found->second : builder_.entryData(i))
                << i;
        }
        EXPECT_EQ(describe(planned.changes()), describe(kesh::differingRecords(pack_, out)));
        std::vector<std::int32_t> offsets;
        for (const int i : records) offsets.push_back(out.record(i).offset);
        return {offsets, out.size()};
    }

    TempFolder folder_;
    PackBuilder builder_;
    AudioPack pack_;
    int inputs_ = 0;
    int outputs_ = 0;
};

}  // namespace

// A replacement goes where its entry's data was when it fits there and no kept record holds any
// of that; else into the first run no kept record holds that is big enough; else behind the end
// (or into a free run that reaches the end). Records that shared data keep it.
TEST_F(PackLayout, ANewEntryGoesWhereItsDataWasOrWhereSpaceIsFree) {
    struct Row {
        const char* what;
        std::vector<std::pair<int, std::size_t>> replacements;  // record, new length
        std::vector<std::int32_t> offsets;                      // of the replaced records
        std::uint64_t size;
    };
    const std::vector<Row> rows = {
        {"shorter, in place", {{0, 900}}, {33500}, 38100},
        {"as long, in place", {{0, 1000}}, {33500}, 38100},
        {"longer, behind the end", {{0, 1200}}, {38100}, 39300},
        {"beside data another record keeps", {{1, 400}}, {34500}, 38100},
        {"over data another record keeps: behind the end", {{1, 1800}}, {38100}, 39900},
        {"shared data stays; the first free run that fits", {{2, 500}}, {36500}, 38100},
        {"both sharing records replaced", {{2, 800}, {3, 800}}, {37000, 38100}, 38900},
        {"the last entry grows into the end", {{5, 1000}}, {37800}, 38800},
        {"into the space another replacement freed", {{0, 1500}, {5, 900}}, {37800, 33500}, 39300},
    };
    for (const Row& row : rows) {
        std::vector<Replacement> replacements;
        std::map<int, std::vector<char>> replaced;
        std::vector<int> records;
        for (const auto& [index, size] : row.replacements) {
            replacements.push_back({index, input(size, 40 + index), std::nullopt});
            replaced[index] = patternBytes(size, 40 + index);
            records.push_back(index);
        }
        const auto [offsets, size] =
            written(kesh::planReplacement(pack_, replacements), replaced, records);
        EXPECT_EQ(offsets, row.offsets) << row.what;
        EXPECT_EQ(size, row.size) << row.what;
    }
}

// The smallest pack: the data in record order behind the directory, no gaps, and ranges that
// records share (wholly or in part) kept once; the same records, only their offsets changed.
TEST_F(PackLayout, ACompactedPackHoldsTheDataInRecordOrderAndStillShared) {
    const auto [offsets, size] = written(kesh::planCompaction(pack_), {}, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{33500, 34500, 36500, 36500, 35500, 37300}));
    EXPECT_EQ(size, 37600u);
    // Compacted again, it stays as it is.
    AudioPack compacted;
    compacted.open(folder_.file("out0.wad"));
    NewPack again = kesh::planCompaction(compacted);
    writePack(again, folder_.file("again.wad"));
    EXPECT_EQ(readWholeFile(folder_.file("again.wad")), readWholeFile(folder_.file("out0.wad")));
    EXPECT_TRUE(again.changes().empty());
}

// Where the free space lies past the last offset a pack can point at, the copy is compacted
// instead of refused; a 3 GiB pack whose records lie below that offset can be edited. Sparse
// files: they take no room on the disk.
TEST(PackWritingLimits, APackThatWouldPassTheLastOffsetIsWrittenCompacted) {
    constexpr std::uint32_t kGiB = 1u << 30;
    TempFolder folder;
    PackBuilder builder;
    builder.record(0, "first.wav", kGiB, 33500);
    builder.record(1, "second.wav", 2 * kGiB - 33500, kGiB + 33500);
    builder.record(2, "shares-second.wav", 2 * kGiB - 33500, kGiB + 33500);
    builder.write(folder.file("pack.wad"));
    std::filesystem::resize_file(folder.file("pack.wad"), 3ull * kGiB);
    const std::string bigger = folder.file("bigger.wav");
    writeWholeFile(bigger, {'b'});
    std::filesystem::resize_file(bigger, kGiB + 1);
    AudioPack pack;
    pack.open(folder.file("pack.wad"));

    // In place, the pack keeps its layout and its size.
    writeWholeFile(folder.file("small.wav"), {'s'});
    NewPack inPlace = kesh::planReplacement(pack, {{0, folder.file("small.wav"), std::nullopt}});
    writePack(inPlace, folder.file("in-place.wad"));
    AudioPack written;
    written.open(folder.file("in-place.wad"));
    EXPECT_EQ(written.record(0).offset, 33500);
    EXPECT_EQ(written.size(), 3ull * kGiB);

    // No room below the last offset: compacted, the two sharing records still sharing.
    NewPack moved = kesh::planReplacement(pack, {{0, bigger, std::nullopt}});
    writePack(moved, folder.file("moved.wad"));
    written.open(folder.file("moved.wad"));
    EXPECT_EQ(written.record(0).offset, 33500);
    EXPECT_EQ(written.record(0).length, kGiB + 1);
    EXPECT_EQ(written.record(1).offset, static_cast<std::int32_t>(kGiB + 33501));
    EXPECT_EQ(written.record(2).offset, written.record(1).offset);
    EXPECT_EQ(written.size(), 3ull * kGiB + 1);
    char first = 0;
    written.readExactAt(33500, &first, 1);
    EXPECT_EQ(first, 'b');
    EXPECT_EQ(moved.changes().size(), 1u);
}
