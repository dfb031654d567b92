// kesh-pack end to end: the real executable on packs the tests make.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pack_builder.h"
#include "temp_folder.h"
#include "wav_maker.h"

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

ToolRun keshPack(const std::vector<std::string>& arguments, const TempFolder& folder) {
    std::string command = quoted(KESH_PACK);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    const std::string errFile = folder.file("stderr.txt");
    command += " 2>" + quoted(errFile);
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        run.out.append(buffer.data(), got);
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
    void SetUp() override {
        pack_.entry(0, "pcm.wav", makeWav({.sampleRate = 22050, .seconds = 0.5}));
        pack_.entry(1, "ima.wav",
                    makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                             .sampleRate = 11025,
                             .channels = 2,
                             .seconds = 1.0}));
        pack_.entry(2, "caf\xE9 \x80.wav", makeWav({.seconds = 0.2}));
        pack_.entry(3, "", makeWav({.seconds = 0.2}));
        pack_.entry(4, std::string(260, 'L'), makeWav({.seconds = 0.2}));
        pack_.entry(5, "noise.bin", patternBytes(500, 2));
        pack_.entry(6, "..\\..\\escape.wav", makeWav({.seconds = 0.1}));
        pack_.entry(7, "sub/pcm.wav", makeWav({.seconds = 0.1}));  // same last part as 0
        const auto size = static_cast<std::uint32_t>(pack_.bytes().size());
        pack_.record(8, "past-end.wav", 100, size - 10);
        pack_.record(9, "offset.wav", 10, 0x80000000u);
        pack_.record(10, "length.wav", 0x80000000u, 0);
        pack_.record(11, "empty.wav", 0, 0);
        pack_.write(packPath());
    }

    std::string packPath() const { return folder_.file("sounds.wad"); }
    std::string out(const std::string& name) const { return folder_.file("out/" + name); }

    TempFolder folder_;
    PackBuilder pack_;
};

TEST_F(KeshPackTool, ListsEveryRecordAsJson) {
    const ToolRun run = keshPack({"list", packPath(), "--json"}, folder_);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    const auto& records = document.at("records");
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
    EXPECT_TRUE(records[11].at("sound").is_null());
}

TEST_F(KeshPackTool, ListsRowsAsText) {
    const ToolRun run = keshPack({"list", packPath()}, folder_);
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("unreachable offset"), std::string::npos);
    EXPECT_NE(run.out.find("caf\u00E9 \u20AC.wav"), std::string::npos);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 124);  // heading and 123 rows
    EXPECT_NE(run.out.find("    9         10  2147483648  unreachable offset"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("   10 2147483648           0  too large"), std::string::npos);
}

TEST_F(KeshPackTool, ExtractsByIndexAndByNameUnchanged) {
    const ToolRun run = keshPack(
        {"extract", packPath(), "1", "caf\xC3\xA9 \xE2\x82\xAC.wav", "-o", folder_.file("out")},
        folder_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(out("ima.wav")), dataOf(pack_, 1));
    EXPECT_EQ(readWholeFile(out("caf\u00E9 \u20AC.wav")), dataOf(pack_, 2));
}

TEST_F(KeshPackTool, NeverReplacesAFileUnlessForced) {
    std::filesystem::create_directory(folder_.file("out"));
    writeWholeFile(out("pcm.wav"), {'k', 'e', 'e', 'p'});
    ToolRun run = keshPack({"extract", packPath(), "0", "-o", folder_.file("out")}, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("exists"), std::string::npos);
    EXPECT_EQ(readWholeFile(out("pcm.wav")), (std::vector<char>{'k', 'e', 'e', 'p'}));

    run = keshPack({"extract", packPath(), "0", "-o", folder_.file("out"), "--force"}, folder_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(out("pcm.wav")), dataOf(pack_, 0));
}

TEST_F(KeshPackTool, ExtractAllGoesOnPastBadRecords) {
    const ToolRun run = keshPack({"extract-all", packPath(), "-o", folder_.file("out")}, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("5 extracted, 6 failed"), std::string::npos) << run.out;
    // Sounds and undecodable bytes alike are written unchanged; hostile names stay inside.
    EXPECT_EQ(readWholeFile(out("pcm.wav")), dataOf(pack_, 0));
    EXPECT_EQ(readWholeFile(out("noise.bin")), dataOf(pack_, 5));
    EXPECT_EQ(readWholeFile(out("escape.wav")), dataOf(pack_, 6));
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

TEST_F(KeshPackTool, CheckFailsOnBadRecordsOnly) {
    ToolRun run = keshPack({"check", packPath()}, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("entry 5 (noise.bin): undecodable: Format not recognised."),
              std::string::npos);

    PackBuilder good;
    good.entry(0, "a.wav", makeWav({})).write(folder_.file("good.wad"));
    run = keshPack({"check", folder_.file("good.wad")}, folder_);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("1 sounds, 122 empty, 0 bad"), std::string::npos);
}

TEST_F(KeshPackTool, UsageAndOperationErrorsHaveTheirStatus) {
    const std::vector<std::pair<std::vector<std::string>, int>> table = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"list"}, 2},
        {{"extract", packPath()}, 2},
        {{"extract", packPath(), "123"}, 2},
        {{"extract", packPath(), "no such name"}, 1},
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
}

}  // namespace
