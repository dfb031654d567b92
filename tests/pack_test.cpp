#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/entry_description.h"
#include "pack/entry_extent.h"
#include "pack/entry_file.h"
#include "pack/entry_report.h"
#include "pack/pack_format.h"
#include "pack/save_name.h"
#include "pack/windows1252.h"
#include "platform/files/checked_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/terminal_text.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/own_device.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

// The text a failing call throws; "" when it did not throw.
std::string errorOf(const std::function<void()>& call) {
    // An exception with an empty text would look the same as no exception. Anything thrown that is
    // not a std::exception passes through and fails the test by itself.
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Gives one name for each record, prefix0 to prefix122, so a record read from the wrong place
// shows up as a wrong number.
std::vector<std::string> numberedNames(const std::string& prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < pack_format::kRecordCount; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

// Needs at least kRecordCount names, since they are indexed without a check. Every record gets
// length 0 and offset 0, so the pack is a directory with no sound data behind it.
PackBuilder packNamed(const std::vector<std::string>& names) {
    PackBuilder pack;
    for (int i = 0; i < pack_format::kRecordCount; ++i)
        pack.record(i, names[static_cast<std::size_t>(i)], 0, 0);
    return pack;
}

TEST(PackDirectory, BeforeAnyOpenEveryRecordIsEmpty) {
    const AudioPack pack;
    // Both accessors must accept any valid index before open() has run, giving blanks instead of
    // throwing.
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        EXPECT_EQ(pack.name(i), "");
        EXPECT_EQ(pack.record(i).length, 0u);
    }
}

TEST(PackDirectory, ListsTheNamesInDirectoryOrder) {
    TempFolder folder;
    std::vector<std::string> names = numberedNames("sound");
    names[0] = std::string(260, 'x');  // fills the field: no terminator
    names[1] = "";                     // takes its line all the same
    names[2] = std::string("caf\xE9 \x80\x81", 7);
    names[4] = std::string(259, 'y');  // the longest with its terminator
    PackBuilder builder = packNamed(names);
    // Replaces the "sound3" that packNamed wrote. The explicit count of 12 keeps the embedded zero
    // and the text behind it; without it the string would end at "kept" and nothing would test
    // that reading stops at the first zero.
    builder.record(3, std::string("kept\0dropped", 12), 7, 8);
    // The 536 bytes in front of the directory are never read.
    builder.poke(0, std::vector<char>(pack_format::kDirectoryOffset, '\xFF'));
    builder.write(folder.file("a.wad"));

    AudioPack pack;
    const std::vector<std::string> listed = pack.open(folder.file("a.wad")).toStrings();
    // An assertion and not an expectation: the lines below index up to 122 and would run off a
    // shorter list.
    ASSERT_EQ(listed.size(), 123u);
    // With no zero in the 260-byte field, the reader has to stop at the field's end and not run on
    // into the length that follows it.
    EXPECT_EQ(listed[0], std::string(260, 'x'));
    EXPECT_EQ(listed[1], "");
    EXPECT_EQ(listed[2], "caf\u00E9 \u20AC\u0081");
    EXPECT_EQ(listed[3], "kept");
    EXPECT_EQ(listed[4], std::string(259, 'y'));
    EXPECT_EQ(pack.name(4), std::string(259, 'y'));
    EXPECT_EQ(listed[122], "sound122");
    EXPECT_EQ(pack.name(3), "kept");
    EXPECT_EQ(pack.record(3).length, 7u);
    EXPECT_EQ(pack.record(3).offset, 8);
}

// A pack laid out byte by byte, without the code's own layout constants: record i starts at
// 536 + 268 * i, its name at +0, its little-endian length at +260 and offset at +264.
TEST(PackDirectory, ReadsRecordsAtTheirByteOffsets) {
    TempFolder folder;
    // The header and 123 records of 268 bytes end at 536 + 32,964 = 33,500; the 300 bytes after
    // that leave room for the 261 bytes of entry 7.
    std::vector<char> bytes(33500 + 300, 0);
    // Copies the characters alone. The zero fill of the buffer supplies the terminator for names
    // shorter than their field.
    auto put = [&](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(536 + 268 * 0, "first");
    put(536 + 268 * 7, "seventh.wav");
    // 261 is 0x0105, so it needs two bytes: a reader that took just the lowest one would get 5,
    // and one with the wrong byte order a huge length.
    put(536 + 268 * 7 + 260, std::string("\x05\x01\x00\x00", 4));    // 261
    put(536 + 268 * 7 + 264, std::string("\xDC\x82\x00\x00", 4));    // 33,500
    put(536 + 268 * 122, std::string(260, 'z'));                     // no terminator
    // The count of 4 matters here: built from the bare literal, the string would stop at its
    // leading zero, and the top bit would never reach the buffer.
    put(536 + 268 * 122 + 264, std::string("\x00\x00\x00\x80", 4));  // top bit
    // The values run from 0 to 255 and then 0 to 4 again, so a shifted or shortened read does not
    // match.
    for (std::size_t i = 0; i < 261; ++i) bytes[33500 + i] = static_cast<char>(i);
    writeWholeFile(folder.file("literal.wad"), bytes);

    AudioPack pack;
    const std::vector<std::string> names = pack.open(folder.file("literal.wad")).toStrings();
    EXPECT_EQ(names[0], "first");
    EXPECT_EQ(names[7], "seventh.wav");
    EXPECT_EQ(names[122], std::string(260, 'z'));
    EXPECT_EQ(pack.record(7).length, 261u);
    EXPECT_EQ(pack.record(7).offset, 33500);
    // The stored 0x80000000 comes back as a signed 32-bit number, -2,147,483,648. Opening accepts
    // such a record; it is using the entry that fails.
    EXPECT_EQ(pack.record(122).offset, std::numeric_limits<std::int32_t>::min());
    const EntryBuffer entry = kesh::readEntry(pack, 7);
    EXPECT_EQ(std::vector<char>(reinterpret_cast<const char*>(entry.data()),
                                reinterpret_cast<const char*>(entry.data()) + entry.size()),
              std::vector<char>(bytes.begin() + 33500, bytes.begin() + 33500 + 261));
}

TEST(PackDirectory, OpeningAgainAndAgainKeepsOneDescriptor) {
    TempFolder folder;
    packNamed(numberedNames("p")).write(folder.file("a.wad"));
    AudioPack pack;
    pack.open(folder.file("a.wad"));
    // Counted after the first open, so the baseline already includes what one open pack holds.
    // Leaking a single descriptor per round, from either the good or the failing open, would raise
    // the count by 200.
    const int descriptors = openDescriptorCount();
    for (int i = 0; i < 200; ++i) {
        pack.open(folder.file("a.wad"));
        EXPECT_ANY_THROW(pack.open(folder.file("missing.wad")));
    }
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

TEST(PackDirectory, FailedOpensGiveTheirTextAndChangeNothing) {
    TempFolder folder;
    packNamed(numberedNames("first")).write(folder.file("first.wad"));
    // One byte short of a whole directory: 33,499 zeros.
    std::vector<char> shortPack(pack_format::kMinimumPackSize - 1, 0);
    writeWholeFile(folder.file("short.wad"), shortPack);
    std::filesystem::create_directory(folder.file("folder.wad"));

    struct Row {
        std::string path;
        std::string text;
    };
    // A missing file in an existing folder and a file in a missing folder give different texts, so
    // the two cases have to stay apart.
    const std::vector<Row> rows = {
        {folder.file("short.wad"), "Read beyond end of file"},
        {folder.file("missing.wad"), "File not found"},
        {folder.file("none/missing.wad"), "Invalid filename"},
        {folder.file("folder.wad"), "File access denied"},
    };
    for (const Row& row : rows) {
        // A new pack for each row, so that damage done by one failing open cannot spill into the
        // next row.
        AudioPack pack;
        pack.open(folder.file("first.wad"));
        EXPECT_EQ(errorOf([&] { pack.open(row.path); }), row.text) << row.path;
        // The first pack is still the one in use, directory and file alike.
        EXPECT_EQ(pack.name(7), "first7") << row.path;
        // Name, open state and path must agree with each other after the failure: an open that
        // updated one of them before it had read the new directory would show here.
        EXPECT_TRUE(pack.isOpen());
        EXPECT_EQ(pack.path(), folder.file("first.wad"));
    }
}

TEST(PackDirectory, TheSmallestPackOpensAndASecondReplacesIt) {
    TempFolder folder;
    PackBuilder smallest = packNamed(numberedNames("first"));
    // Confirms that the builder adds nothing behind the directory, so the pack opened below really
    // has the minimum size. With the test above, this pins the limit from both sides: 33,499 bytes
    // fail and 33,500 open.
    ASSERT_EQ(smallest.bytes().size(), 33500u);
    smallest.write(folder.file("first.wad"));
    packNamed(numberedNames("second")).write(folder.file("second.wad"));

    AudioPack pack;
    EXPECT_EQ(pack.open(folder.file("first.wad")).toStrings(), numberedNames("first"));
    EXPECT_EQ(pack.open(folder.file("second.wad")).toStrings(), numberedNames("second"));
    EXPECT_EQ(pack.name(0), "second0");
}

// The C library's own converter is the reference for every byte; it leaves the five bytes the
// code page does not assign undecoded, and those decode to the C1 control of the same value.
std::string referenceWindows1252(unsigned char byte) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t converter = ::iconv_open("UTF-8", "CP1252");
    // The empty result makes the first assertion of the test below stop with its message, instead
    // of 255 confusing mismatches.
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    // iconv moves outAt past the last byte it wrote, so out to outAt is the character's UTF-8
    // form. A byte without a meaning in the code page makes it return -1.
    const bool converted = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1);
    ::iconv_close(converter);
    if (converted) return std::string(out, outAt);
    // U+0080 to U+00BF are written in UTF-8 as 0xC2 followed by the value itself, so byte 0x81
    // becomes C2 81.
    return {static_cast<char>(0xC2), static_cast<char>(byte)};
}

TEST(Windows1252, EveryByteDecodesAsTheCodePageHasIt) {
    ASSERT_EQ(referenceWindows1252(0x80), "\u20AC") << "no CP1252 converter on this system";
    for (int byte = 1; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(kesh::decodeWindows1252(one),
                  referenceWindows1252(static_cast<unsigned char>(byte)))
            << "byte " << byte;
        // Inside a longer name too, where plain ASCII takes a faster way.
        EXPECT_EQ(kesh::decodeWindows1252("a" + one + "b"),
                  "a" + referenceWindows1252(static_cast<unsigned char>(byte)) + "b")
            << "byte " << byte;
    }
}

TEST(Windows1252, EncodingIsTheExactInverseOfDecoding) {
    // Every byte but the zero that ends a name comes back as itself...
    for (int byte = 1; byte < 256; ++byte) {
        const std::string bytes(1, static_cast<char>(byte));
        // The encoder returns an optional, and an empty one never equals a string, so a refusal
        // fails here as well as a wrong byte.
        EXPECT_EQ(kesh::encodeWindows1252(kesh::decodeWindows1252(bytes)), bytes) << byte;
    }
    // ...and the 255 characters they decode to are the only ones that encode at all.
    int encodable = 0;
    // Walks the whole Unicode range, 1,112,064 characters without the surrogates. U+0000 is
    // included on purpose: it has to be refused, or the count below would be 256.
    for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        // Surrogates have no valid UTF-8 form; the table in the next test covers their refusal.
        if (codePoint >= 0xD800 && codePoint < 0xE000) continue;
        std::string utf8;
        // Writes the UTF-8 by hand, so the test does not lean on the code it checks. The first
        // byte carries the sequence length and the top bits, and each later byte six more bits.
        // U+00E9 gives C3 A9, U+20AC gives E2 82 AC and U+1F600 gives F0 9F 98 80.
        if (codePoint < 0x80) {
            utf8 = {static_cast<char>(codePoint)};
        } else if (codePoint < 0x800) {
            utf8 = {static_cast<char>(0xC0 | codePoint >> 6),
                    static_cast<char>(0x80 | (codePoint & 0x3F))};
        } else if (codePoint < 0x10000) {
            utf8 = {static_cast<char>(0xE0 | codePoint >> 12),
                    static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (codePoint & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xF0 | codePoint >> 18),
                    static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)),
                    static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (codePoint & 0x3F))};
        }
        const std::optional<std::string> bytes = kesh::encodeWindows1252(utf8);
        // Refusal is the expected answer for nearly all characters, so it is not an error here;
        // the final count catches one refused wrongly.
        if (!bytes) continue;
        ++encodable;
        EXPECT_EQ(bytes->size(), 1u) << static_cast<unsigned>(codePoint);
        EXPECT_EQ(kesh::decodeWindows1252(*bytes), utf8) << static_cast<unsigned>(codePoint);
    }
    // Each accepted character decoded back to itself, so no two share a byte. 255 of them
    // therefore use up every byte from 1 to 255.
    EXPECT_EQ(encodable, 255);
    EXPECT_EQ(kesh::encodeWindows1252("caf\u00E9 \u20AC\u0081.wav"), "caf\xE9 \x80\x81.wav");
}

TEST(Windows1252, TextItCannotHoldIsRefusedAndNamed) {
    // The second column is the name given to the first offending character: U+ with at least four
    // hex digits when the text is valid UTF-8 there, or else the byte at which the broken sequence
    // starts. ED A0 80 is thus reported as 0xED.
    const std::vector<std::pair<std::string, std::string>> table = {
        {std::string("a\0b", 3), "U+0000"},  // would end the name
        {"snow\u2603man", "U+2603"},         // not in the code page
        {"\u0080", "U+0080"},                // a C1 control the code page replaces with €
        {"\U0001F600", "U+1F600"},           // four bytes of UTF-8
        {"ok\xFF", "byte 0xFF"},             // not UTF-8
        {"\xC3", "byte 0xC3"},               // cut short
        {"\xC0\xAF", "byte 0xC0"},           // overlong '/'
        {"\xED\xA0\x80", "byte 0xED"},       // a surrogate
        {"\xF4\x90\x80\x80", "byte 0xF4"},   // past U+10FFFF
    };
    for (const auto& [text, named] : table) {
        EXPECT_EQ(kesh::encodeWindows1252(text), std::nullopt) << named;
        EXPECT_EQ(kesh::firstUnencodableCharacter(text), named);
    }
    // An empty answer means the whole text can be encoded, the counterpart of a successful
    // encodeWindows1252.
    EXPECT_EQ(kesh::firstUnencodableCharacter("caf\u00E9"), "");
}

// Names and terminals read UTF-8 by one rule: what the name encoder takes for no character, the
// terminal shows byte by byte, escaped; a character it takes is shown as it is.
TEST(Utf8, NamesAndTerminalsReadItAlike) {
    const struct {
        const char* what;
        std::string text;
        std::string shown;  // on a terminal; "" where it is shown as it is
    } rows[] = {
        {"overlong U+0000", "\xE0\x80\x80", "\\xe0\\x80\\x80"},
        {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"overlong '/'", "\xC0\xAF", "\\xc0\\xaf"},
        {"cut short", "\xE2\x82", "\\xe2\\x82"},
        {"two bytes", "\u00E9", ""},
        {"three bytes", "\u20AC", ""},
        {"four bytes", "\U0001F600", ""},
        {"the last code point", "\U0010FFFF", ""},
    };
    for (const auto& row : rows) {
        const bool malformed = !row.shown.empty();
        EXPECT_EQ(kesh::terminalText(row.text), malformed ? row.shown : row.text) << row.what;
        if (malformed) {
            EXPECT_EQ(kesh::encodeWindows1252(row.text), std::nullopt) << row.what;
            EXPECT_EQ(kesh::firstUnencodableCharacter(row.text).rfind("byte 0x", 0), 0u)
                << row.what;
        } else {
            // A character: encodable, or named by its code point.
            EXPECT_NE(kesh::firstUnencodableCharacter(row.text).rfind("byte 0x", 0), 0u)
                << row.what;
        }
    }
}

// A pack whose entries exercise the copy: good data, data inside the directory, and records that
// point past the end or cannot be reached.
class EntryCopy : public ::testing::Test {
protected:
    // The size is taken after entry 0 has added its data, because records 2 and 5 are placed
    // relative to the end; the record() calls change the directory alone. If the pack had 38,500
    // bytes, record 2 would cover 38,495 to 38,505, five bytes too many, while record 5 would stop
    // exactly at 38,500. The file has to be written last, once the directory is complete.
    void SetUp() override {
        builder_.entry(0, "good.wav", patternBytes(5000, 1));
        builder_.record(1, "directory.wav", 300, pack_format::kDirectoryOffset);
        const auto size = static_cast<std::uint32_t>(builder_.bytes().size());
        builder_.record(2, "past-end.wav", 10, size - 5);
        builder_.record(3, "offset-top-bit.wav", 10, 0x80000000u);
        builder_.record(4, "length-top-bit.wav", 0x80000000u, 0);
        builder_.record(5, "exactly-to-end.wav", 5, size - 5);
        builder_.record(6, "both-top-bits.wav", 0x80000000u, 0x80000000u);
        builder_.write(folder_.file("pack.wad"));
        pack_.open(folder_.file("pack.wad"));
    }

    // Takes the expected bytes from the builder's memory and not through AudioPack, so a reading
    // fault cannot hide itself. The range is not checked and must lie inside the pack.
    std::vector<char> bytesAt(std::uint32_t offset, std::uint32_t length) const {
        const auto& all = builder_.bytes();
        return {all.begin() + offset, all.begin() + offset + length};
    }

    // Members are destroyed in reverse order, so pack_ goes before the folder that holds its file.
    TempFolder folder_;
    PackBuilder builder_;
    AudioPack pack_;
};

TEST_F(EntryCopy, CopiesTheEntryBytesUnchanged) {
    // Ordinary data, bytes of the directory itself and data ending on the last byte of the pack:
    // all three are in range and must copy.
    for (const int index : {0, 1, 5}) {
        const std::string target = folder_.file("out" + std::to_string(index));
        kesh::copyEntry(pack_, index, target);
        const DirectoryRecord record = pack_.record(index);
        EXPECT_EQ(readWholeFile(target),
                  bytesAt(static_cast<std::uint32_t>(record.offset), record.length))
            << index;
    }
}

TEST_F(EntryCopy, CopyingTwiceReplacesWithTheSameBytes) {
    const std::string target = folder_.file("twice.wav");
    // The old file is longer than the 5,000-byte entry on purpose. Overwriting without cutting it
    // off would leave 4,000 bytes of 'z' behind.
    writeWholeFile(target, std::vector<char>(9000, 'z'));
    kesh::copyEntry(pack_, 0, target);
    const std::vector<char> first = readWholeFile(target);
    kesh::copyEntry(pack_, 0, target);
    EXPECT_EQ(readWholeFile(target), first);
    EXPECT_EQ(first.size(), 5000u);
}

TEST_F(EntryCopy, BadRecordsFailBeforeAnyFileIsMade) {
    const std::vector<std::pair<int, std::string>> rows = {
        {2, "Read beyond end of file"},
        {3, "I/O error 131"},
        {4, "Out of memory"},
        // The length first: no block of 2 GiB is ever asked for, whatever the offset.
        {6, "Out of memory"},
    };
    for (const auto& row : rows) {
        // Clang 14 cannot capture a structured binding in a lambda.
        const int index = row.first;
        const std::string& text = row.second;
        const std::string target = folder_.file("bad" + std::to_string(index));
        EXPECT_EQ(errorOf([&] { kesh::copyEntry(pack_, index, target); }), text) << index;
        EXPECT_FALSE(std::filesystem::exists(target)) << index;
        // The report tells what the copy raises.
        const EntryReport report = kesh::reportEntry(pack_, index);
        EXPECT_EQ(report.status, EntryReport::Status::Unreachable) << index;
        EXPECT_EQ(report.error, text) << index;
    }
}

// An extent that can be had is no fault to raise or to tell.
TEST(EntryExtent, NoFaultIsNoError) {
    EXPECT_THROW(kesh::throwExtentFault(ExtentFault::None), std::logic_error);
    EXPECT_THROW(kesh::faultText(ExtentFault::None), std::logic_error);
}

TEST_F(EntryCopy, TargetsThatCannotBeWrittenFail) {
    // In order: a folder that does not exist, a path that is itself a folder, and a file name of
    // 300 characters, longer than common file systems allow.
    std::vector<std::pair<std::string, std::string>> rows = {
        {folder_.file("none/x.wav"), "Invalid filename"},
        {folder_.withSeparator(), "File access denied"},
        {folder_.file(std::string(300, 'n')), "I/O error 206"},
    };
    // A device is no file to replace: one made here, never the machine's own.
    const std::string device = folder_.file("full");
    // Where the device cannot be made, its row is left out and the other rows still run.
    if (makeFullDevice(device)) rows.emplace_back(device, "File access denied");
    for (const auto& row : rows) {
        const std::string& target = row.first;
        EXPECT_EQ(errorOf([&] { kesh::copyEntry(pack_, 0, target); }), row.second) << target;
    }
    struct stat info {};
    // symlink_status and lstat look at the path itself without following a link. Had the copy
    // swapped the device for a regular file or a link, S_ISCHR would be false. With no device
    // made, there is nothing to look at.
    if (std::filesystem::exists(std::filesystem::symlink_status(device))) {
        ASSERT_EQ(::lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
}

TEST_F(EntryCopy, ThePackItselfIsNeverWrittenOver) {
    // By its own name, and by a second name of the same file.
    std::filesystem::create_hard_link(folder_.file("pack.wad"), folder_.file("other.wav"));
    // Comparing path texts would catch just the first name. The hard link has another path but
    // leads to the same file, so writing through it would destroy the pack too.
    for (const char* name : {"pack.wad", "other.wav"}) {
        EXPECT_EQ(errorOf([&] { kesh::copyEntry(pack_, 0, folder_.file(name)); }),
                  "File access denied")
            << name;
        EXPECT_EQ(readWholeFile(folder_.file("pack.wad")), builder_.bytes()) << name;
    }
}

TEST_F(EntryCopy, APackCutShortAfterOpeningFailsTheRead) {
    // The pack is already open, so its directory still promises 5,000 bytes for entry 0. Cutting
    // the file to the bare directory takes that data away, and the read must report it instead of
    // returning a short buffer.
    std::filesystem::resize_file(folder_.file("pack.wad"), pack_format::kMinimumPackSize);
    EXPECT_EQ(errorOf([&] { kesh::readEntry(pack_, 0); }), "Read beyond end of file");
}

// A sparse pack's entry of 1 GiB that is all hole but for its first and last bytes: its copy,
// a preview's or a save's, writes its data and no more, and holds the entry's bytes.
TEST(EntryCopyOfASparseEntry, WritesOnlyItsData) {
    constexpr std::uint32_t kGiB = 1u << 30;
    constexpr std::uint32_t kStart = 1 << 20;  // a block of its own, apart from the directory's
    TempFolder folder;
    PackBuilder builder;
    builder.record(0, "sparse.wav", kGiB, kStart);
    builder.write(folder.file("pack.wad"));
    std::filesystem::resize_file(folder.file("pack.wad"), kStart + std::uint64_t{kGiB});
    {
        std::fstream pack(folder.file("pack.wad"), std::ios::in | std::ios::out | std::ios::binary);
        pack.seekp(kStart);
        pack.write("RIFF", 4);
        pack.seekp(kStart + std::uint64_t{kGiB} - 4);
        pack.write("end!", 4);
    }
    AudioPack pack;
    pack.open(folder.file("pack.wad"));
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("pack.wad").c_str(), &info), 0);
    if (info.st_blocks * 512 > (1 << 20)) GTEST_SKIP() << "the test's folder keeps no holes";

    kesh::copyEntry(pack, 0, folder.file("tempo.wav"));
    ASSERT_EQ(::stat(folder.file("tempo.wav").c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), kGiB);
    EXPECT_LE(info.st_blocks * 512, 2 * 4096);
    CheckedFile copy;
    copy.assign(folder.file("tempo.wav"));
    copy.openForReading();
    char bytes[4] = {};
    ASSERT_EQ(copy.readAt(0, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "RIFF");
    ASSERT_EQ(copy.readAt(kGiB - 4, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "end!");
    ASSERT_EQ(copy.readAt(kGiB / 2, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
}

TEST(EntryCopyAfterFailedOpen, StillReadsThePreviousPack) {
    TempFolder folder;
    PackBuilder builder;
    builder.entry(0, "a.wav", patternBytes(64, 3)).write(folder.file("a.wad"));
    AudioPack pack;
    pack.open(folder.file("a.wad"));
    // Which text the failure gives is checked elsewhere; here it matters only that the open did
    // fail.
    EXPECT_NE(errorOf([&] { pack.open(folder.file("missing.wad")); }), "");
    // Reads entry data and not just the remembered directory, so the first pack's file must still
    // be usable after the failed open.
    kesh::copyEntry(pack, 0, folder.file("out"));
    EXPECT_EQ(readWholeFile(folder.file("out")), patternBytes(64, 3));
}

TEST(SaveName, OnlyTheLastComponentIsUsed) {
    // Slash, backslash and colon all end a component, whatever the platform. A last component that
    // is missing or made up of dots alone gives "", meaning no file; a leading dot followed by
    // other characters is kept.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"boom.wav", "boom.wav"},
        {"..\\..\\x.wav", "x.wav"},
        {"C:x.wav", "x.wav"},
        {"/tmp/x.wav", "x.wav"},
        {"a/b\\c.wav", "c.wav"},
        {"sounds\\", ""},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"a\\...", ""},
        {".hidden", ".hidden"},
        {"no extension", "no extension"},
    };
    for (const auto& [stored, saved] : table)
        EXPECT_EQ(kesh::saveFileName(stored), saved) << stored;
}

// The window's folder ends in a slash, kesh-pack's is given without one: both get one slash, and
// a name that names no file leaves the folder itself.
TEST(SaveName, TheFileLiesInTheFolderUnderItsSaveName) {
    struct Row {
        std::string folder, stored, path;
    };
    const std::vector<Row> table = {
        {"/opt/kesh/", "sounds\\boom.wav", "/opt/kesh/boom.wav"},
        {"out", "a/b.wav", "out/b.wav"},
        {"out", "..", "out/"},
        {"/opt/kesh/", "sounds\\", "/opt/kesh/"},
        {"/", "x.wav", "/x.wav"},
    };
    for (const Row& row : table)
        EXPECT_EQ(kesh::entryFilePath(row.folder, row.stored), row.path)
            << row.folder << " " << row.stored;
}

// Of the records whose names end in one file name, the file is the first's with data, or else
// the first's: the file extract-all wrote for it.
TEST(SaveName, ASharedFileBelongsToTheFirstRecordWithData) {
    // Records 0 to 2 share a.wav: 0 has no data, so 1 owns it ahead of 2. Records 3 and 4 share
    // b.wav and neither has data, so the first, 3, owns it. Record 5 has data but its name gives
    // no file, so it is absent from the result. Record 6 stands alone and owns c.wav even without
    // data.
    const std::vector<std::string> names = {"a.wav",   "x/a.wav", "y\\a.wav", "b.wav",
                                            "z/b.wav", "..",      "c.wav"};
    const std::vector<bool> data = {false, true, true, false, false, true, false};
    // The callback receives the record's index and says whether that record has data; the result
    // maps each file name to its owner's index.
    const std::map<std::string, int> owners =
        kesh::fileOwners(names, [&](int index) { return data[static_cast<std::size_t>(index)]; });
    EXPECT_EQ(owners, (std::map<std::string, int>{{"a.wav", 1}, {"b.wav", 3}, {"c.wav", 6}}));
}

TEST(EntryDescription, SaysWhatASoundIsOrWhyItDoesNotPlay) {
    using Status = EntryReport::Status;
    const auto report = [](Status status, std::uint32_t length, std::string error = {},
                           ExtentFault fault = ExtentFault::None) {
        EntryReport made;
        made.status = status;
        made.length = length;
        made.error = std::move(error);
        made.fault = fault;
        return made;
    };
    const auto sound = [&](int rate, int channels, std::optional<double> seconds,
                           std::uint32_t length) {
        EntryReport made = report(Status::Sound, length);
        made.sound = SoundInfo{"WAV (Microsoft)", "IMA ADPCM", rate, channels, seconds};
        return made;
    };
    const std::vector<std::pair<EntryReport, std::string>> table = {
        {sound(22050, 1, 0.4149, 4668),
         "0.41 s \u00B7 22,050 Hz \u00B7 mono \u00B7 IMA ADPCM \u00B7 4,668 bytes"},
        {sound(8000, 2, 12.0, 999),
         "12.00 s \u00B7 8,000 Hz \u00B7 stereo \u00B7 IMA ADPCM \u00B7 999 bytes"},
        {sound(192000, 6, 1.5, 1234567890),
         "1.50 s \u00B7 192,000 Hz \u00B7 6 channels \u00B7 IMA ADPCM \u00B7 1,234,567,890 bytes"},
        {sound(1000, 1, 0, 1000),
         "0.00 s \u00B7 1,000 Hz \u00B7 mono \u00B7 IMA ADPCM \u00B7 1,000 bytes"},
        {sound(48000, 2, std::nullopt, 70000),
         "length unknown \u00B7 48,000 Hz \u00B7 stereo \u00B7 IMA ADPCM \u00B7 70,000 bytes"},
        {report(Status::Empty, 0), "empty"},
        {report(Status::Unreachable, 100, "Read beyond end of file", ExtentFault::PastTheEnd),
         "past the end of the pack"},
        {report(Status::Unreachable, 10, "I/O error 131", ExtentFault::UnreachableOffset),
         "offset out of reach (2 GiB or more)"},
        {report(Status::Unreachable, 0x80000000u, "Out of memory", ExtentFault::TooLarge),
         "too large: Out of memory."},
        {report(Status::Unreadable, 10, "I/O error 5"), "unreadable: I/O error 5."},
        {report(Status::Undecodable, 500, "Format not recognised."),
         "not a sound: Format not recognised."},
        {report(Status::Undecodable, 500), "not a sound"},
    };
    for (const auto& [entry, text] : table) EXPECT_EQ(kesh::describeEntry(entry), text) << text;
}

}  // namespace
