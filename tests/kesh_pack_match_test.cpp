// kesh-pack's conversions end to end: replace and build --match put each file in in the format
// of its entry, check --like compares a pack with its original, and every refusal leaves
// nothing behind, the temporary folder included.
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "tests/support/child_output.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_system_restrictions.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

using ToolRun = ChildOutput;

// The status of a run whose child could not be set up as the test asked.
constexpr int kCannotSetUp = 125;

// kesh-pack in a child with its output through pipes; it is ended should it ever hang.
// `inChild`, when given, runs in the child before kesh-pack starts, and false ends it there.
ToolRun keshPack(std::vector<std::string> arguments,
                 const std::function<bool()>& inChild = nullptr) {
    // The program's path becomes the first word, so the same string serves execv as the file to
    // run and kesh-pack as its argv[0].
    arguments.insert(arguments.begin(), KESH_PACK);
    // argv points into the strings of `arguments`, which must not be changed or resized from here
    // on. It is filled before the fork, so the child has no list of its own to build, and ends in
    // the null pointer that execv requires.
    std::vector<char*> argv;
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        // Runs after standard output and error have been redirected, so anything it prints lands
        // in the pipes. What it changes in the environment or the process lasts through execv but
        // never reaches the test process.
        if (inChild && !inChild()) ::_exit(kCannotSetUp);
        ::alarm(30);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent's copies of the write ends must be closed by now: a pipe reports its end only
    // once no process holds a write end, and reading to the end would otherwise wait forever.
    ToolRun run = collectChildOutput(child, out[0], err[0]);
    return run;
}

// A sound of the given samples (interleaved, full scale 1.0), written by libsndfile.
void writeSamples(const std::string& path, int format, int rate, int channels,
                  const std::vector<double>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE leaves only this helper when the file can't be made; the calling test records the
    // failure and goes on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // libsndfile counts frames, one sample for each channel: 6,615 samples in 3 channels are 2,205
    // frames. Samples that don't fill a last frame would be dropped by the division.
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    EXPECT_EQ(sf_writef_double(file, samples.data(), frames), frames);
    sf_close(file);
}

// What libsndfile reads in the bytes.
SF_INFO soundOf(const std::vector<char>& bytes, const TempFolder& folder) {
    // sf_open needs a path, so the bytes go through a scratch file with a fixed name, removed
    // again below. The extension decides nothing when reading, as libsndfile recognises a format
    // by its header.
    const std::string path = folder.file("decoded.wav");
    writeWholeFile(path, bytes);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function can't
    // do. Hence the check of `file` before it is closed.
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file) sf_close(file);
    fs::remove(path);
    return info;
}

// The WAV with a chunk of its own behind the samples, as editors add them: libsndfile reads past
// it, and writes none.
std::vector<char> withNoteChunk(std::vector<char> wav) {
    // A RIFF chunk is a four-letter id, its data's size as 32 bits little-endian, then the data.
    // Here that is 4 bytes of data, 12 in all; the even size needs no padding byte.
    const char note[] = {'n', 'o', 't', 'e', 4, 0, 0, 0, 'k', 'e', 's', 'h'};
    wav.insert(wav.end(), std::begin(note), std::end(note));
    // The RIFF size field counts all that follows its own first 8 bytes, so it has to grow with
    // the new chunk, or a reader may take the file to end before it.
    const auto riffSize = static_cast<std::uint32_t>(wav.size() - 8);
    // The field lies in bytes 4 to 7, lowest byte first: 1,004 (0x3EC) is stored as EC 03 00 00.
    for (int i = 0; i < 4; ++i)
        wav[4 + static_cast<std::size_t>(i)] = static_cast<char>(riffSize >> (8 * i));
    return wav;
}

// The length as the pack's own record gives it, read through AudioPack, so that the numbers
// kesh-pack prints can be held against the file it wrote.
std::uint32_t lengthOf(const std::string& pack, int index) {
    AudioPack opened;
    opened.open(pack);
    return opened.record(index).length;
}

// The pack all tests here start from, one record for each situation: 0 to 2 are sounds whose
// formats can be matched, 3 is no sound, 4 can be read but not written as a WAV, and 5 has a name
// but no data. Tests name these records by index and by name, in their commands and in the
// expected output, so a change here has to be followed there.
class KeshPackMatching : public ::testing::Test {
protected:
    void SetUp() override {
        // makeWav's defaults matter to the expected lines below: 22,050 Hz, mono, signed 16 bit
        // PCM.
        builder_.entry(0, "door.wav", makeWav({.seconds = 0.3}));
        builder_.entry(1, "bell_far.wav",
                       makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, .seconds = 0.4}));
        builder_.entry(2, "gate.wav",
                       makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_ULAW,
                                .sampleRate = 11025,
                                .channels = 2,
                                .seconds = 0.2}));
        builder_.entry(3, "broken.wav", patternBytes(600, 3));
        // WAV keeps 8 bit PCM unsigned, so libsndfile can decode this AIFF but has no WAV subtype
        // for its encoding.
        builder_.entry(4, "signed.aiff",
                       makeWav({.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, .seconds = 0.1}));
        builder_.record(5, "quiet.wav", 0, 0);
        builder_.write(pack());
        // What an editor saves: 48 kHz stereo float.
        writeWholeFile(file("edited.wav"), makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                                    .sampleRate = 48000,
                                                    .channels = 2,
                                                    .seconds = 1.0}));
    }

    std::string pack() const { return file("sounds.wad"); }
    std::string file(const std::string& name) const { return folder_.file(name); }

    TempFolder folder_;
    // Kept after the pack is written: it holds the original bytes and lengths the tests compare
    // with, and can be copied to make a variant of the pack.
    PackBuilder builder_;
};

// One record is addressed by name and the other by index, both with the same source, so any
// difference between the two results comes from the entries' formats alone.
TEST_F(KeshPackMatching, ReplaceMatchWritesEachEntrysFormatAndSaysSo) {
    const ToolRun run = keshPack({"replace", pack(), "bell_far.wav=" + file("edited.wav"),
                                  "2=" + file("edited.wav"), "-o", file("new.wad"), "--match"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole output is compared, so an extra line would fail too. The old lengths come from the
    // builder and the new ones from the written pack; neither is taken from the tool.
    EXPECT_EQ(run.out,
              "entry 1 (bell_far.wav): 48,000 Hz stereo 32 bit float \u2192 22,050 Hz mono IMA "
              "ADPCM, length " +
                  std::to_string(builder_.entryData(1).size()) + " -> " +
                  std::to_string(lengthOf(file("new.wad"), 1)) +
                  "\nentry 2 (gate.wav): 48,000 Hz stereo 32 bit float \u2192 11,025 Hz stereo "
                  "U-Law, length " +
                  std::to_string(builder_.entryData(2).size()) + " -> " +
                  std::to_string(lengthOf(file("new.wad"), 2)) + "\n" + file("new.wad") +
                  ": 2 records changed\n");

    const struct {
        int index, format, rate, channels;
    } expected[] = {{1, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1},
                    {2, SF_FORMAT_WAV | SF_FORMAT_ULAW, 11025, 2}};
    // The new entries are decoded independently of the tool's messages, to show that the bytes
    // really have the format the lines announce.
    for (const auto& entry : expected) {
        const SF_INFO sound = soundOf(entryFromWindowCode(file("new.wad"), entry.index), folder_);
        EXPECT_EQ(sound.format, entry.format) << entry.index;
        EXPECT_EQ(sound.samplerate, entry.rate) << entry.index;
        EXPECT_EQ(sound.channels, entry.channels) << entry.index;
        // One second, give or take the encoder's last block.
        EXPECT_GE(sound.frames, entry.rate - 1) << entry.index;
        // With both bounds, entry 1 may have 22,049 to 23,074 frames and entry 2 11,024 to 12,049.
        // Block encodings such as IMA ADPCM pad the last block, hence the wider upper bound.
        EXPECT_LE(sound.frames, entry.rate + 1024) << entry.index;
    }
    // A record not named in the command keeps its data byte for byte.
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 0), builder_.entryData(0));

    // The replaced sounds last 1 second where the template's last 0.4 and 0.2, yet no record
    // counts as unlike: likeness is about format, not length.
    const ToolRun check = keshPack({"check", file("new.wad"), "--like", pack()});
    EXPECT_EQ(check.status, 1) << "the template's own bad records still count";
    EXPECT_NE(check.out.find(file("new.wad") + ": 0 records unlike " + pack() + "\n"),
              std::string::npos)
        << check.out;
}

// Where the temporary folder makes no unnamed files, the converted sound waits in a file whose
// name is removed as soon as it is made: nothing is left there, whatever the run did.
TEST_F(KeshPackMatching, NoConvertedSoundIsLeftInATemporaryFolderWithoutUnnamedFiles) {
    const std::string temporary = file("tmp");
    fs::create_directory(temporary);
    // Called in the child only, so neither TMPDIR nor the restriction affects the test process or
    // later tests. False from either step ends the child with kCannotSetUp, which the loop below
    // turns into a skip.
    const auto withoutUnnamedFiles = [&] {
        return ::setenv("TMPDIR", temporary.c_str(), 1) == 0 &&
               applyFileSystemRestriction(FileSystemRestriction::noUnnamedFiles);
    };
    const std::vector<std::vector<std::string>> commands = {
        {"replace", pack(), "1=" + file("edited.wav"), "-o", file("new.wad"), "--match"},
        // Refused after the first conversion: the second record has no format to match.
        {"replace", pack(), "1=" + file("edited.wav"), "5=" + file("edited.wav"), "-o",
         file("refused.wad"), "--match"},
    };
    for (const auto& command : commands) {
        const ToolRun run = keshPack(command, withoutUnnamedFiles);
        if (run.status == kCannotSetUp) GTEST_SKIP() << "this system keeps its unnamed files";
        EXPECT_NE(run.status, kCannotSetUp);
        EXPECT_EQ(folderSnapshot(temporary).size(), 0u) << command[4];
    }
    // Shows that the first command did write a converted sound: in the same format, 1 second can't
    // have the length of 0.4 seconds. Without this, the empty folder could just mean that nothing
    // was converted.
    EXPECT_NE(lengthOf(file("new.wad"), 1), builder_.entryData(1).size());
}

TEST_F(KeshPackMatching, CheckLikePassesAMatchedReplacementAndNamesAnUnmatchedOne) {
    // A template whose every record is good, so that only likeness decides.
    PackBuilder good;
    good.entry(0, "door.wav", makeWav({.seconds = 0.3}));
    good.entry(7, "bell_far.wav",
               makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, .seconds = 0.4}));
    good.write(file("good.wad"));

    ToolRun run = keshPack({"replace", file("good.wad"), "bell_far.wav=" + file("edited.wav"), "-o",
                            file("matched.wad"), "--match"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = keshPack({"check", file("matched.wad"), "--like", file("good.wad")});
    EXPECT_EQ(run.status, 0) << run.out;
    // The 121 empty records are those the builder was never given: 123 in the pack, less the 2
    // sounds.
    EXPECT_EQ(run.out, file("matched.wad") + ": 2 sounds, 121 empty, 0 bad\n" +
                           file("matched.wad") + ": 0 records unlike " + file("good.wad") + "\n");

    // Without --match the file goes in as it is. The pack is still sound, with 0 bad, so the
    // status of 1 below comes from the unlike record alone.
    run = keshPack({"replace", file("good.wad"), "bell_far.wav=" + file("edited.wav"), "-o",
                    file("unmatched.wad")});
    ASSERT_EQ(run.status, 0) << run.err;
    run = keshPack({"check", file("unmatched.wad"), "--like", file("good.wad")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, file("unmatched.wad") + ": 2 sounds, 121 empty, 0 bad\n" +
                           "entry 7 (bell_far.wav): 48,000 Hz \u00B7 stereo \u00B7 32 bit float, "
                           "the template's is 22,050 Hz \u00B7 mono \u00B7 IMA ADPCM\n" +
                           file("unmatched.wad") + ": 1 record unlike " + file("good.wad") + "\n");
}

TEST_F(KeshPackMatching, CheckLikeComparesNamesAndWhichRecordsHoldData) {
    // A copy, so that the changes leave the fixture's builder, and the pack it wrote as the
    // template, as they were.
    PackBuilder other = builder_;
    other.record(5, "loud.wav", 0, 0);
    other.entry(6, "", makeWav({.seconds = 0.1}));
    // Length 0 empties the record but keeps its name, so only the missing sound sets it apart from
    // the template's.
    other.record(0, "door.wav", 0, 0);
    other.write(file("other.wad"));
    const ToolRun run = keshPack({"check", file("other.wad"), "--like", pack()});
    EXPECT_EQ(run.status, 1);
    // Only these pieces are searched for, as the output also reports the bad record. The count of
    // 3 shows that records 1 to 4 pass as alike, the undecodable one included, since both packs
    // hold the same bytes there.
    for (const std::string line :
         {"entry 0 (door.wav): is empty, the template's holds a sound\n",
          "entry 5 (loud.wav): named loud.wav, the template's quiet.wav\n",
          "entry 6 (): holds a sound, the template's is empty\n", ": 3 records unlike "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

TEST_F(KeshPackMatching, BuildLikeMatchConvertsTheFolderFilesToTheTemplatesEntries) {
    PackBuilder good;
    good.entry(0, "door.wav", makeWav({.seconds = 0.3}));
    // The added chunk tells a copy from a new encoding: a sound rewritten by libsndfile would lose
    // it, and the byte comparisons below would fail.
    good.entry(
        1, "bell_far.wav",
        withNoteChunk(makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, .seconds = 0.4})));
    good.write(file("good.wad"));
    ASSERT_EQ(keshPack({"extract-all", file("good.wad"), "-o", file("dir")}).status, 0);
    // What extract-all wrote is in its entries' formats already: it goes back unchanged.
    ToolRun same = keshPack(
        {"build", file("dir"), "-o", file("same.wad"), "--like", file("good.wad"), "--match"});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, file("same.wad") + ": 0 records changed\n");
    EXPECT_EQ(readWholeFile(file("same.wad")), good.bytes());
    // copy_file fails on an existing target unless told to overwrite, and extract-all has already
    // written door.wav. The bell's file stays as extracted, so exactly one record should change.
    fs::copy_file(file("edited.wav"), file("dir/door.wav"), fs::copy_options::overwrite_existing);

    ToolRun run = keshPack(
        {"build", file("dir"), "-o", file("new.wad"), "--like", file("good.wad"), "--match"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "entry 0 (door.wav): 48,000 Hz stereo 32 bit float \u2192 22,050 Hz mono "
              "Signed 16 bit PCM, length " +
                  std::to_string(good.entryData(0).size()) + " -> " +
                  std::to_string(lengthOf(file("new.wad"), 0)) + "\n" + file("new.wad") +
                  ": 1 record changed\n");
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 1), good.entryData(1));
    run = keshPack({"check", file("new.wad"), "--like", file("good.wad")});
    EXPECT_EQ(run.status, 0) << run.out;

    // Without --like there is no template whose formats could be matched. This is refused with
    // status 2, unlike the status 1 of a conversion that fails.
    EXPECT_EQ(
        keshPack({"build", file("dir"), "-o", file("x.wad"), "--names", "-", "--match"}).status, 2);
}

TEST_F(KeshPackMatching, SamplesBeyondFullScaleAreCountedOnTheLine) {
    // 0.1 second at the entry's own rate and channel count, so only the encoding changes and the
    // sample count is kept. One sample passes each end of the range; the source must be float, as
    // PCM can't hold such values.
    std::vector<double> samples(2205, 0.25);
    samples[100] = 1.5;
    samples[200] = -3.0;
    writeSamples(file("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, samples);
    const ToolRun run = keshPack(
        {"replace", pack(), "door.wav=" + file("loud.wav"), "-o", file("new.wad"), "--match"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The new length is 44 bytes of WAV header and 2 bytes for each sample: 44 + 2 × 2,205 =
    // 4,454.
    EXPECT_NE(run.out.find("entry 0 (door.wav): 22,050 Hz mono 32 bit float \u2192 22,050 Hz mono "
                           "Signed 16 bit PCM, length " +
                           std::to_string(builder_.entryData(0).size()) + " -> " +
                           std::to_string(44 + 2 * samples.size()) + ", 2 samples clipped\n"),
              std::string::npos)
        << run.out;
}

struct Refusal {
    // Also the last part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<std::string> arguments;  // after PACK, with FILE and DIR for the test's files
    // Searched for as a part of the output, so it may stop where the wording of the cause begins.
    std::string error;                   // on standard error, with FILE for the file's path
};

// GoogleTest finds this through Refusal's namespace, so it has to stay beside the struct;
// otherwise failures would show the parameter as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class KeshPackMatchRefusal : public KeshPackMatching,
                             public ::testing::WithParamInterface<Refusal> {};

TEST_P(KeshPackMatchRefusal, NamesTheEntryAndLeavesNothingBehind) {
    std::vector<double> three(3 * 2205, 0.25);
    writeSamples(file("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 3, three);
    // 200 KB at 1 Hz: 4.41 GB once made 22,050 Hz.
    writeSamples(file("slow.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1,
                 std::vector<double>(100000, 0.25));
    // The folder holds files for just the three records that can't be matched. The build cases
    // need several refusals in one run.
    for (const char* name : {"broken.wav", "signed.aiff", "quiet.wav"}) {
        fs::create_directories(file("dir"));
        fs::copy_file(file("edited.wav"), file(std::string("dir/") + name));
    }
    const fs::path temporary = fs::temp_directory_path();
    // Taken once the input files exist, so that they are not mistaken for something the run left
    // behind.
    const auto before = folderSnapshot(temporary);

    // Puts real paths in place of the words, in arguments and expected errors alike:
    // "door.wav=FILE" ends in the path of three.wav. Each search starts again from the front, so
    // no path may itself contain the word it replaces.
    const auto expand = [&](std::string text) {
        for (const auto& [word, path] :
             {std::pair<std::string, std::string>{"FILE", file("three.wav")},
              {"EDITED", file("edited.wav")},
              {"SLOW", file("slow.wav")},
              {"DIR", file("dir")}})
            for (auto at = text.find(word); at != std::string::npos; at = text.find(word))
                text.replace(at, word.size(), path);
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) arguments.push_back(expand(argument));
    // The two commands take the pack in different places: replace wants it right after its own
    // name, build as the template behind --like.
    const bool building = arguments.front() == "build";
    if (!building) arguments.insert(arguments.begin() + 1, pack());
    arguments.insert(arguments.end(), {"-o", file("new.wad"), "--match"});
    if (building) arguments.insert(arguments.end(), {"--like", pack()});

    // Refused before it is written: no file of the run comes near 64 MiB.
    const FileSizeLimit limit(64 << 20);
    const ToolRun run = keshPack(arguments);
    EXPECT_EQ(run.status, 1);
    // Nothing on standard output: a refused run announces no conversion, not even one that
    // succeeded before the refusal.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(expand(GetParam().error)), std::string::npos) << run.err;
    EXPECT_EQ(folderSnapshot(temporary), before);
}

// Both build cases run the same command and look for different errors, so a run must report every
// such record and not stop at the first. TooLongOnceConverted reckons 100,000 frames × 22,050 =
// 2,205,000,000 frames of 2 bytes, over the limit of 2^31 - 1 bytes. NoSoundToConvert offers this
// source file, which is plain text.
const Refusal kRefusals[] = {
    {"ThreeChannelsIntoMono",
     {"replace", "door.wav=FILE"},
     "kesh-pack: entry 0 (door.wav): FILE: it has 3 channels and the entry 1 channel; only stereo "
     "is made mono, and mono stereo.\n"},
    {"ThreeChannelsIntoStereo",
     {"replace", "gate.wav=FILE"},
     "entry 2 (gate.wav): FILE: it has 3 channels and the entry 2 channels;"},
    {"TooLongOnceConverted",
     {"replace", "door.wav=SLOW"},
     "kesh-pack: entry 0 (door.wav): SLOW: converted to 22050 Hz, its 100,000 frames would take "
     "4,410,000,000 bytes or more; an entry holds at most 2,147,483,647.\n"},
    {"UnreadableEntry",
     {"replace", "broken.wav=EDITED"},
     "kesh-pack: entry 3 (broken.wav): the entry has no format to match: not a sound: "},
    {"UnwritableEncoding",
     {"replace", "signed.aiff=EDITED"},
     "kesh-pack: entry 4 (signed.aiff): the entry has no format to match: libsndfile writes no "
     "WAV of Signed 8 bit PCM, 1 channel at 22050 Hz.\n"},
    {"EmptyEntry",
     {"replace", "quiet.wav=EDITED"},
     "kesh-pack: entry 5 (quiet.wav): the entry is empty: it has no format to match.\n"},
    {"NoSoundToConvert",
     {"replace", "door.wav=" + std::string(__FILE__)},
     "kesh-pack: entry 0 (door.wav): " + std::string(__FILE__) + ": "},
    {"UnreadableTemplateEntry",
     {"build", "DIR"},
     "kesh-pack: entry 3 (broken.wav): the template's entry has no format to match: not a "
     "sound: "},
    {"UnwritableTemplateEncoding",
     {"build", "DIR"},
     "kesh-pack: entry 4 (signed.aiff): the template's entry has no format to match: libsndfile "
     "writes no WAV of Signed 8 bit PCM"},
};
// Names each case after its refusal instead of its index, so one can be picked by a filter and
// keeps its name when the table is reordered.
INSTANTIATE_TEST_SUITE_P(Refusals, KeshPackMatchRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
