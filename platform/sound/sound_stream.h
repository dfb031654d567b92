#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/files/file_status.h"

namespace kesh {

// libsndfile's text for a file it cannot read as a sound ("Format not recognised.", ...).
class SoundFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sound file held open and decoded a block at a time, as it plays: memory never depends on
// how long the sound is or claims to be. The format is recognised by content, whatever the
// name says. Used by one thread at a time.
//
// The file is expected to stay as it was opened. When another program truncates it, rewrites it
// or appends to it meanwhile, the sound ends where that was noticed: no block read after the
// change is handed out, so nothing but the bytes that were opened is ever played.
class SoundStream {
public:
    // Opens the file and reads its header. Throws SoundFileError with libsndfile's text, or
    // LibraryLoadError when libsndfile cannot be loaded.
    explicit SoundStream(const std::string& path);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    // The length the header claims, or -1 when the format does not say; the data may hold less.
    std::int64_t claimedFrames() const { return claimedFrames_; }

    // Decodes up to `frames` frames into `to` (frames * channels() floats) and returns how many it
    // decoded. Fewer than asked means the end of the sound: its data ran out, could not be read or
    // decoded, or the file changed; every later read returns 0 until a seek that succeeds.
    std::int64_t read(float* to, std::int64_t frames);

    // Moves to `frame` from the start; false when the file cannot go there or has changed.
    bool seek(std::int64_t frame);

private:
    bool unchangedSinceOpened() const;

    // libsndfile's handle of the open sound, known only where libsndfile is used.
    struct Decoder;

    int fd_ = -1;
    std::unique_ptr<Decoder> decoder_;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::int64_t claimedFrames_ = -1;
    FileStatus opened_;
    std::int64_t position_ = 0;
    bool ended_ = false;
};

}  // namespace kesh
