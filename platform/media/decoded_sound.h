#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A whole sound decoded into memory as interleaved 32-bit float samples.
struct DecodedSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    std::int64_t frames() const {
        return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
};

// Decodes the file at `path`, whatever its extension says, recognising the format by content.
// The file is closed again before this returns. Throws EMCIDeviceError with libsndfile's text.
DecodedSound decodeSoundFile(const std::string& path);
