#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kesh {

// What libsndfile makes of an entry's bytes, read where they are.
struct SoundInfo {
    std::string format;    // "WAV (Microsoft)"
    std::string encoding;  // "Signed 16 bit PCM"
    int sampleRate = 0;
    int channels = 0;
    // None when the file does not say: a stream libsndfile cannot measure without reading it
    // all (it then reports an endless one).
    std::optional<double> seconds;
};

struct SoundProbe {
    std::optional<SoundInfo> sound;
    std::string error;  // libsndfile's text when the bytes are no sound it decodes
};

// Reads up to `count` of the sound's bytes from `offset` (counted from the sound's first byte)
// into `to`, and returns how many it read: fewer only at the end.
using SoundBytesReader =
    std::function<std::size_t(std::uint64_t offset, void* to, std::size_t count)>;

// Probes a sound of `size` bytes, reading only what libsndfile asks for (the header, a few
// KB), never the whole sound. What `read` throws is thrown again once libsndfile has let go.
// Throws LibraryLoadError when libsndfile cannot be loaded.
SoundProbe probeSound(std::uint64_t size, const SoundBytesReader& read);

}  // namespace kesh
