// Writes the fuzzer's seed packs into the folder named on the command line: a short file, an
// empty directory, and packs whose records are good, point past the end, into the directory,
// or carry top-bit offsets and lengths.
#include <cstdio>
#include <string>

#include "pack_builder.h"
#include "pack_format.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    PackBuilder empty;
    empty.write(folder + "/empty.wad");

    PackBuilder good;
    for (int i = 0; i < 6; ++i)
        good.entry(i, "sound" + std::to_string(i) + ".wav", patternBytes(100 + 37 * i, i));
    good.write(folder + "/good.wad");

    PackBuilder bad = good;
    const auto size = static_cast<std::uint32_t>(bad.bytes().size());
    bad.record(6, "past-end.wav", 50, size - 10);
    bad.record(7, "directory.wav", 268, pack_format::kDirectoryOffset);
    bad.record(8, "offset-top-bit.wav", 10, 0x80000010u);
    bad.record(9, "length-top-bit.wav", 0x80000000u, 0);
    bad.record(10, std::string(260, 'n'), 1, 0);
    bad.record(11, "\x80\x81\xE9.wav", 3, 3);
    bad.write(folder + "/bad.wad");

    PackBuilder shortPack;
    shortPack.bytes().resize(pack_format::kMinimumPackSize - 1);
    shortPack.write(folder + "/short.wad");
    return 0;
}
