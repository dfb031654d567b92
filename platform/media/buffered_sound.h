#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/media/sample_ring.h"
#include "platform/sound/sound_stream.h"

namespace kesh {

// One open sound as the output plays it: the file, decoded a block ahead into a small ring.
// The device's feeder thread refills the ring from the file; the output's thread takes frames
// from it and so moves the position. Memory is the ring, whatever the sound's length.
class BufferedSound {
public:
    // Takes over the open file and, for as long as it lives, the ring (which holds several
    // blocks of the sound's channel count); decodes the first block, so that Play has sound at
    // once.
    BufferedSound(std::unique_ptr<SoundStream> stream, SampleRing& ring, std::int64_t blockFrames);

    int sampleRate() const { return stream_->sampleRate(); }
    int channels() const { return stream_->channels(); }

    // The feeder's side: decodes one block into the ring when there is room for it and the sound
    // has more; false when there was nothing to do.
    bool refill();
    // Whether the ring has room for `blocks` blocks and the sound has more: with 1, whether
    // refill() has something to do.
    bool wantsRefill(std::int64_t blocks = 1) const;

    // The output's side: copies what the ring holds, up to `frames` frames, into `out` and
    // returns how many. Whether everything the sound has has been played.
    std::int64_t play(float* out, std::int64_t frames);
    bool playedToEnd() const;

    // Goes on from `frame`, in two steps, so that nothing is decoded while the output waits:
    // prepareRestartAt() decodes the first block from there into a block of its own while the
    // output may go on playing from the ring (only while refill() cannot run); restartPrepared()
    // then copies it into the ring in place of all the ring held (only while neither refill()
    // nor play() can run).
    void prepareRestartAt(std::int64_t frame);
    void restartPrepared();

    // The frame played next. The length: where the data was found to end, or else what the
    // header claims, or else what has been decoded so far.
    std::int64_t position() const { return position_.load(); }
    std::int64_t length() const;

private:
    std::unique_ptr<SoundStream> stream_;
    SampleRing& ring_;
    const std::int64_t blockFrames_;
    std::atomic<std::int64_t> position_{0};
    std::atomic<std::int64_t> decodedTo_{0};  // the frame the next block starts at
    std::atomic<std::int64_t> end_{-1};       // where the data ended; -1 until that is found

    // The first block from where prepareRestartAt() was told to go on; made on the first seek.
    std::unique_ptr<float[]> staged_;
    std::int64_t stagedAt_ = 0;
    std::int64_t stagedFrames_ = 0;
    bool stagedEnds_ = false;
};

}  // namespace kesh
