// Sounds staged for a pack's records as the window puts them in: converted by the conversion of
// `kesh-pack replace --match` to the record's format, or taken as they are; the same entry in
// the written pack as kesh-pack's; and what a line's hint says of them.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_report.h"
#include "pack/pack_session.h"
#include "pack/sound_staging.h"
#include "pack/staged_description.h"
#include "pack/template_comparison.h"
#include "platform/sound/sound_conversion.h"
#include "tests/support/child_output.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

ChildOutput keshPack(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KESH_PACK);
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
        ::alarm(30);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    return collectChildOutput(child, out[0], err[0]);
}

std::vector<char> bytesOf(const StagedSound& staged) {
    std::vector<char> bytes(staged.size);
    EXPECT_EQ(staged.file.readAt(0, bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

// A pack whose records hold what a replacement meets: 0 a 22,050 Hz mono IMA ADPCM sound, 1 a
// 16-bit one, 2 no data, 3 bytes that are no sound, 4 a sound no WAV holds.
class SoundStagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        builder_.entry(0, "bell.wav",
                       makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, .seconds = 0.5}));
        builder_.entry(1, "door.wav", makeWav({.seconds = 0.3}));
        builder_.record(2, "quiet.wav", 0, 0);
        builder_.entry(3, "notes.txt", patternBytes(700, 3));
        builder_.entry(4, "signed.aiff",
                       makeWav({.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, .seconds = 0.1}));
        builder_.write(pack());
        fs::create_directory(program());
        session_.setProgramFolder(program());
        session_.open(pack());
        // What an editor saves: 48 kHz stereo float.
        writeWholeFile(file("voice.wav"), makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                                   .sampleRate = 48000,
                                                   .channels = 2,
                                                   .seconds = 1.2}));
    }

    std::string pack() const { return file("sounds.wad"); }
    std::string program() const { return folder_.withSeparator() + "program/"; }
    std::string file(const std::string& name) const { return folder_.file(name); }

    PackChanges::Content stage(int index, const std::string& path) {
        return stageFile(session_.pack(), index, path, session_.stagingFolder());
    }

    TempFolder folder_;
    PackBuilder builder_;
    PackSession session_;
};

// The window and `kesh-pack replace --match` put the same bytes into the entry: one conversion,
// at one quality, dithered alike.
TEST_F(SoundStagingTest, AStagedSoundIsWhatKeshPackMatchPutsIn) {
    for (const int index : {0, 1}) {
        const PackChanges::Content staged = stage(index, file("voice.wav"));
        EXPECT_EQ(staged->source, file("voice.wav"));
        EXPECT_TRUE(fs::is_empty(session_.stagingFolder()->path())) << "no name leads to it";
        session_.changes().set(index, staged);
    }
    EXPECT_EQ(session_.changes().staged(0)->conversion,
              "48,000 Hz stereo 32 bit float \u2192 22,050 Hz mono IMA ADPCM");
    EXPECT_EQ(session_.changes().staged(1)->conversion,
              "48,000 Hz stereo 32 bit float \u2192 22,050 Hz mono Signed 16 bit PCM");
    session_.writeChanges({.path = file("window.wad")});

    const ChildOutput run = keshPack({"replace", pack(), "0=" + file("voice.wav"),
                                      "1=" + file("voice.wav"), "-o", file("tool.wad"), "--match"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(file("window.wad")), readWholeFile(file("tool.wad")));
    EXPECT_TRUE(fs::is_empty(program()));
}

// The samples of the sound in `bytes`, read by libsndfile through a file in `folder`.
std::vector<double> samplesOf(const std::vector<char>& bytes, const TempFolder& folder) {
    const std::string path = folder.file("decoded.wav");
    writeWholeFile(path, bytes);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<double> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    fs::remove(path);
    return samples;
}

// Into a float entry, which is never dithered, the staged sound is libsoxr's own conversion of
// the file's channels' mean at the conversion's quality, to the float's precision.
TEST_F(SoundStagingTest, AStagedSoundIsLibsoxrsConversionAtItsQuality) {
    builder_.entry(6, "float.wav",
                   makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, .seconds = 0.2}));
    builder_.write(pack());
    session_.open(pack());
    const std::vector<double> stereo = samplesOf(readWholeFile(file("voice.wav")), folder_);
    std::vector<double> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
    std::vector<double> expected(mono.size());
    std::size_t made = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(kResamplingQuality, 0);
    ASSERT_EQ(soxr_oneshot(48000, 22050, 1, mono.data(), mono.size(), nullptr, expected.data(),
                           expected.size(), &made, &io, &quality, nullptr),
              nullptr);
    expected.resize(made);

    const PackChanges::Content staged = stage(6, file("voice.wav"));
    const std::vector<double> converted = samplesOf(bytesOf(*staged), folder_);
    ASSERT_EQ(converted.size(), expected.size());
    double worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(converted[i] - expected[i]));
    EXPECT_LT(worst, 1e-6);
}

// A record with no data, or with data that is no sound, takes the file as it is; so does one
// whose sound the file already matches; an empty file empties the record.
TEST_F(SoundStagingTest, WhatNeedsNoConversionIsTakenAsItIs) {
    const std::vector<char> ready = makeWav({.seconds = 0.8});
    writeWholeFile(file("ready.wav"), ready);
    writeWholeFile(file("empty.wav"), {});
    const struct {
        int index;
        std::string file;
        std::vector<char> bytes;
    } rows[] = {
        {2, file("voice.wav"), readWholeFile(file("voice.wav"))},
        {3, file("voice.wav"), readWholeFile(file("voice.wav"))},
        {2, pack(), readWholeFile(pack())},
        {1, file("ready.wav"), ready},
        {1, file("empty.wav"), {}},
    };
    for (const auto& row : rows) {
        const PackChanges::Content staged = stage(row.index, row.file);
        EXPECT_EQ(staged->conversion, "") << row.index << " " << row.file;
        EXPECT_EQ(staged->clippedSamples, 0u) << row.index << " " << row.file;
        EXPECT_EQ(bytesOf(*staged), row.bytes) << row.index << " " << row.file;
    }
    // The staged copy is the folder's own: what the file becomes afterwards changes nothing.
    const PackChanges::Content staged = stage(2, file("ready.wav"));
    writeWholeFile(file("ready.wav"), {'g', 'o', 'n', 'e'});
    EXPECT_EQ(bytesOf(*staged), ready);
}

TEST_F(SoundStagingTest, WhatCannotBeConvertedIsRefusedWithTheReason) {
    writeWholeFile(file("six.wav"), makeWav({.sampleRate = 22050, .channels = 6, .seconds = 0.1}));
    writeWholeFile(file("text.wav"), patternBytes(3000, 1));
    ASSERT_EQ(::mkfifo(file("fifo.wav").c_str(), 0600), 0);
    fs::create_directory(file("folder.wav"));
    const struct {
        int index;
        std::string file;
        std::string reason;
    } rows[] = {
        {0, file("six.wav"),
         file("six.wav") + ": it has 6 channels and the entry 1 channel; only stereo is made "
                           "mono, and mono stereo"},
        {0, file("text.wav"), file("text.wav") + ": Format not recognised."},
        {4, file("voice.wav"),
         "the entry has no format to match: libsndfile writes no WAV of Signed 8 bit PCM, 1 "
         "channel at 22050 Hz"},
        {0, file("missing.wav"), file("missing.wav") + ": File not found"},
        {2, file("fifo.wav"), file("fifo.wav") + " is not a regular file"},
        {2, file("folder.wav"), file("folder.wav") + " is not a regular file"},
    };
    for (const auto& row : rows) {
        try {
            stage(row.index, row.file);
            ADD_FAILURE() << row.file << " was staged";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), row.reason) << row.file;
        }
    }
    EXPECT_TRUE(fs::is_empty(session_.stagingFolder()->path()));
}

TEST_F(SoundStagingTest, OnlyARegularFileLibsndfileReadsIsASoundFile) {
    writeWholeFile(file("text.wav"), patternBytes(3000, 1));
    writeWholeFile(file("empty.wav"), {});
    writeWholeFile(file("sound.flac"), makeWav({.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16}));
    ASSERT_EQ(::mkfifo(file("fifo.wav").c_str(), 0600), 0);
    fs::create_symlink(file("voice.wav"), file("link.wav"));
    const struct {
        std::string file;
        bool sound;
    } rows[] = {
        {file("voice.wav"), true}, {file("sound.flac"), true}, {file("link.wav"), true},
        {file("text.wav"), false}, {file("empty.wav"), false}, {file("fifo.wav"), false},
        {file("missing"), false},  {folder_.path(), false},    {pack(), false},
    };
    for (const auto& row : rows) EXPECT_EQ(isSoundFile(row.file), row.sound) << row.file;
}

// The first line of a replaced line's hint: what was done, and what to mind.
TEST_F(SoundStagingTest, TheChangeIsDescribedAgainstTheOriginal) {
    writeWholeFile(
        file("loud.wav"),
        makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, .seconds = 1.2, .amplitude = 1.5}));
    const struct {
        int index;
        std::string file;
        std::string description;
    } rows[] = {
        {0, file("voice.wav"),
         // IMA ADPCM comes in whole blocks of 505 frames.
         "voice.wav: 48,000 Hz stereo 32 bit float \u2192 22,050 Hz mono IMA ADPCM \u00B7 1.25 s "
         "(was 0.51 s) \u00B7 2.5 \u00D7 longer than the original"},
        {1, file("voice.wav"),
         "voice.wav: 48,000 Hz stereo 32 bit float \u2192 22,050 Hz mono Signed 16 bit PCM "
         "\u00B7 1.20 s (was 0.30 s) \u00B7 4.0 \u00D7 longer than the original"},
        {2, file("voice.wav"), "voice.wav: taken as it is \u00B7 1.20 s"},
        {3, file("voice.wav"), "voice.wav: taken as it is \u00B7 1.20 s"},
        {2, pack(), "sounds.wad: taken as it is"},
    };
    for (const auto& row : rows) {
        const PackChanges::Content staged = stage(row.index, row.file);
        const EntryReport now =
            reportContent(session_.pack(), row.index, staged->file, staged->size);
        EXPECT_EQ(describeChange(*staged, now, reportEntry(session_.pack(), row.index)),
                  row.description)
            << row.file;
    }
    const PackChanges::Content clipped = stage(1, file("loud.wav"));
    ASSERT_GT(clipped->clippedSamples, 1u);
    const EntryReport now = reportContent(session_.pack(), 1, clipped->file, clipped->size);
    EXPECT_EQ(describeChange(*clipped, now, reportEntry(session_.pack(), 1)),
              "loud.wav: 22,050 Hz mono 32 bit float \u2192 22,050 Hz mono Signed 16 bit PCM "
              "\u00B7 1.20 s (was 0.30 s) \u00B7 " +
                  std::to_string(clipped->clippedSamples) +
                  " samples clipped \u00B7 4.0 \u00D7 longer than the original");
}

// Whether the game would take a record's new content: as `check --like` judges it, against the
// record as the pack holds it.
TEST_F(SoundStagingTest, ContentUnlikeTheOriginalIsTold) {
    const struct {
        int index;
        std::string file;
        std::vector<std::string> differences;
    } rows[] = {
        {0, file("voice.wav"), {}},
        {2, file("voice.wav"), {"holds a sound, the original's is empty"}},
        {3, file("voice.wav"), {}},
        {3, pack(), {}},
    };
    for (const auto& row : rows) {
        const PackChanges::Content staged = stage(row.index, row.file);
        const EntryReport now =
            reportContent(session_.pack(), row.index, staged->file, staged->size);
        EXPECT_EQ(recordDifferences(now, reportEntry(session_.pack(), row.index), "the original's"),
                  row.differences)
            << row.index;
    }
    // A sound taken as it is into a record whose sound is of another format.
    writeWholeFile(file("empty.wav"), {});
    const PackChanges::Content emptied = stage(0, file("empty.wav"));
    const EntryReport now = reportContent(session_.pack(), 0, emptied->file, emptied->size);
    EXPECT_EQ(recordDifferences(now, reportEntry(session_.pack(), 0), "the original's"),
              std::vector<std::string>{"is empty, the original's holds a sound"});
}

}  // namespace
