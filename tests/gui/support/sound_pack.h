#pragma once

#include <string>
#include <vector>

#include "tests/support/pack_builder.h"
#include "tests/support/wav_maker.h"

// A pack of real sounds for the window's commands:
//   0 "short.wav"    0.4 s      1 "long.wav"    1.5 s     2 "empty.wav"  length 0
//   3 "noise.wav"    bytes that are no sound              4 "past-end.wav" runs past the end
// Records 5 to 122 keep their names ("entry5", ...) and have no data.
struct SoundPack {
    explicit SoundPack(const std::string& path) {
        builder.entry(0, "short.wav", makeWav({.seconds = 0.4}));
        builder.entry(1, "long.wav", makeWav({.seconds = 1.5}));
        builder.record(2, "empty.wav", 0, 0);
        builder.entry(3, "noise.wav", patternBytes(3000, 9));
        builder.record(4, "past-end.wav", 100, static_cast<std::uint32_t>(builder.bytes().size()));
        for (int i = 5; i < 123; ++i) builder.record(i, "entry" + std::to_string(i), 0, 0);
        builder.write(path);
    }

    std::vector<char> entryBytes(int index) const { return builder.entryData(index); }

    PackBuilder builder;
};
