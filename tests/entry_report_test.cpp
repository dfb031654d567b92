#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_report.h"
#include "pack/pack_format.h"
#include "platform/files/runtime_errors.h"
#include "platform/sound/sound_probe.h"
#include "tests/support/bytes_read.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

void putLittleEndian32(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(EntryReport, ProbesOnlyTheHeaderOfAHugeEntry) {
    TempFolder folder;
    // A 16-bit mono WAV header whose data runs to the largest length a record may have; the
    // data itself is a hole in a sparse file.
    constexpr std::uint32_t kLength = 0x7FFFFFFF;
    std::vector<char> header = makeWav({.seconds = 0});
    ASSERT_EQ(header.size(), 44u);
    putLittleEndian32(header, 4, kLength - 8);
    putLittleEndian32(header, 40, kLength - 44);
    PackBuilder builder;
    builder.entry(1, "small.wav", makeWav({.seconds = 0.1}));
    const auto offset = static_cast<std::uint32_t>(builder.bytes().size());
    builder.poke(offset, header).record(0, "huge.wav", kLength, offset);
    builder.write(folder.file("huge.wad"));
    std::filesystem::resize_file(folder.file("huge.wad"), std::uint64_t{offset} + kLength);

    AudioPack pack;
    pack.open(folder.file("huge.wad"));
    ASSERT_EQ(kesh::reportEntry(pack, 1).status, EntryReport::Status::Sound);  // libsndfile loaded
    const std::uint64_t before = bytesRead();
    if (before == 0) GTEST_SKIP() << "this kernel keeps no count of bytes read";
    const EntryReport report = kesh::reportEntry(pack, 0);
    const std::uint64_t read = bytesRead() - before;

    EXPECT_EQ(report.status, EntryReport::Status::Sound) << report.error;
    ASSERT_TRUE(report.sound);
    ASSERT_TRUE(report.sound->seconds);
    EXPECT_NEAR(*report.sound->seconds, (kLength - 44) / 2 / 22050.0, 1);
    EXPECT_LT(read, 64u * 1024) << "bytes read to probe one entry";
}

// A stream libsndfile cannot measure without reading it all: an Ogg Vorbis sound with nothing
// but zeros behind it, where libsndfile finds no last page and reports an endless sound.
TEST(EntryReport, ALengthTheFileDoesNotGiveIsUnknown) {
    TempFolder folder;
    std::vector<char> ogg = makeWav({.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                                     .sampleRate = 48000,
                                     .channels = 2,
                                     .seconds = 1.0});
    ogg.resize(ogg.size() + 4 * 1024 * 1024, 0);
    PackBuilder().entry(0, "stream.wav", ogg).write(folder.file("ogg.wad"));
    AudioPack pack;
    pack.open(folder.file("ogg.wad"));
    const EntryReport report = kesh::reportEntry(pack, 0);
    ASSERT_EQ(report.status, EntryReport::Status::Sound) << report.error;
    ASSERT_TRUE(report.sound);
    EXPECT_EQ(report.sound->sampleRate, 48000);
    EXPECT_FALSE(report.sound->seconds) << *report.sound->seconds;
}

// A read that fails while libsndfile looks at the header is the failure of the read, not a
// verdict on the sound: it comes back out of the probe.
TEST(SoundProbe, AFailedReadIsThrownAgain) {
    const std::vector<char> wav = makeWav({});
    const auto failingAfter = [&](std::uint64_t good) {
        return [&wav, good](std::uint64_t offset, void* to, std::size_t count) -> std::size_t {
            if (offset + count > good) throw EInOutError(file_error::kAccessDenied);
            std::copy_n(wav.begin() + static_cast<std::ptrdiff_t>(offset), count,
                        static_cast<char*>(to));
            return count;
        };
    };
    for (const std::uint64_t good : {0u, 12u, 40u}) {
        try {
            probeSound(wav.size(), failingAfter(good));
            ADD_FAILURE() << "no error after " << good << " bytes";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.code(), file_error::kAccessDenied) << good;
        }
    }
    EXPECT_TRUE(probeSound(wav.size(), failingAfter(wav.size())).sound);
}

}  // namespace
