// Writes the fuzzer's seed packs into the folder named on the command line, small and each with
// records in every state a record can be in: sounds, empty records, entries that end exactly at
// the end of the pack or one byte past it, point into the unread header or the directory, carry
// top-bit offsets and lengths or the largest block there is, and names with no terminator,
// bytes after it or bytes from the whole upper half of the code page. Also packs too short to
// hold a directory.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/pack_format.h"
#include "tests/support/pack_builder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

constexpr auto kPackSize = static_cast<std::uint32_t>(pack_format::kMinimumPackSize);
constexpr auto kDirectory = static_cast<std::uint32_t>(pack_format::kDirectoryOffset);

std::string bytesFrom(int first, int last) {
    std::string bytes;
    for (int byte = first; byte <= last; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// A few milliseconds of tone: a real sound's headers and chunks in under 300 bytes.
std::vector<char> shortSound(int format) {
    return makeWav({.format = SF_FORMAT_WAV | format, .sampleRate = 8000, .seconds = 0.004});
}

PackBuilder sounds() {
    PackBuilder pack;
    pack.poke(0, {'R', 'I', 'F', 'F'});
    pack.entry(0, "door_open.wav", shortSound(SF_FORMAT_PCM_16));
    pack.entry(1, "sfx\\bell_far.wav", shortSound(SF_FORMAT_ULAW));
    pack.entry(3, "wind_loop.wav", shortSound(SF_FORMAT_IMA_ADPCM));
    pack.entry(122, "last.wav", shortSound(SF_FORMAT_PCM_U8));
    return pack;
}

// Exactly as long as a directory needs, with entries that run up to its end and over it.
PackBuilder edges() {
    PackBuilder pack;
    pack.record(0, "header.wav", kDirectory, 0);
    pack.record(1, "directory.wav", pack_format::kRecordSize, kDirectory);
    pack.record(2, "whole-pack.wav", kPackSize, 0);
    pack.record(3, "to-the-end.wav", 100, kPackSize - 100);
    pack.record(4, "one-past-the-end.wav", 100, kPackSize - 99);
    pack.record(5, "last-byte.wav", 1, kPackSize - 1);
    pack.record(6, "at-the-end.wav", 1, kPackSize);
    pack.record(7, "empty-with-offset.wav", 0, kPackSize);
    pack.record(8, "empty-top-bit.wav", 0, 0x80000000u);
    return pack;
}

PackBuilder hostile() {
    PackBuilder pack;
    pack.entry(0, "good.wav", patternBytes(64, 1));
    const auto size = static_cast<std::uint32_t>(pack.bytes().size());
    pack.record(1, "offset-top-bit.wav", 10, 0x80000010u);
    pack.record(2, "offset-minus-one.wav", 1, 0xFFFFFFFFu);
    pack.record(3, "length-top-bit.wav", 0x80000000u, 0);
    pack.record(4, "length-all-ones.wav", 0xFFFFFFFFu, kDirectory);
    pack.record(5, "both-top-bits.wav", 0x80000000u, 0x80000000u);
    pack.record(6, "largest-block.wav", 0x7FFFFFFFu, 0);
    pack.record(7, "beyond-32-bits.wav", 0x7FFFFFFFu, 0x7FFFFFFFu);
    pack.record(8, "far-offset.wav", 1, 0x7FFFFFFFu);
    pack.record(9, "longer-than-pack.wav", size + 1, 0);
    return pack;
}

PackBuilder names() {
    PackBuilder pack;
    pack.entry(0, std::string(pack_format::kNameSize, 'n'), patternBytes(16, 2));
    const auto data = static_cast<std::uint32_t>(pack_format::kMinimumPackSize);
    pack.record(1, bytesFrom(0x80, 0x9F) + ".wav", 16, data);
    pack.record(2, bytesFrom(0xA0, 0xFF), 16, data);
    pack.record(3, std::string("short.wav\0bytes after the end", 30), 16, data);
    pack.record(4, "", 16, data);
    pack.record(5, std::string(pack_format::kNameSize - 1, '\xE8'), 16, data);
    pack.record(6, std::string(pack_format::kNameSize - 1, 'x') + '\x9F', 16, data);
    pack.record(7, "C:..\\..\\up.wav", 16, data);
    pack.record(8, "caff\xE8.wav", 0, 0);
    return pack;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    PackBuilder().write(folder + "/empty.wad");
    sounds().write(folder + "/sounds.wad");
    edges().write(folder + "/edges.wad");
    hostile().write(folder + "/hostile.wad");
    names().write(folder + "/names.wad");

    // Too short for a directory: one byte short, with records in it, and the header alone.
    PackBuilder shortPack = sounds();
    shortPack.bytes().resize(pack_format::kMinimumPackSize - 1);
    shortPack.write(folder + "/short.wad");
    PackBuilder headerOnly;
    headerOnly.bytes().resize(pack_format::kDirectoryOffset);
    headerOnly.write(folder + "/header-only.wad");
    return 0;
}
