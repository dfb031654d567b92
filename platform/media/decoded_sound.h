#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A whole sound decoded into memory as interleaved 32-bit float samples.
struct DecodedSound {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    std::unique_ptr<float[]> samples;  // frames * channels of them
};

// Decodes the file at `path`, whatever its extension says, recognising the format by content.
// The file is closed again before this returns. Throws EMCIDeviceError with libsndfile's text.
DecodedSound decodeSoundFile(const std::string& path);
