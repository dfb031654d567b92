#pragma once

#include <cstddef>
#include <optional>
#include <string>

// What libsndfile makes of an entry's bytes, read from memory.
struct SoundInfo {
    std::string format;    // "WAV (Microsoft)"
    std::string encoding;  // "Signed 16 bit PCM"
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
};

struct SoundProbe {
    std::optional<SoundInfo> sound;
    std::string error;  // libsndfile's text when the bytes are no sound it decodes
};

// Throws SndfileLoadError when libsndfile cannot be loaded.
SoundProbe probeSound(const std::byte* data, std::size_t size);
