/*
 * Streams a sound through a ring: refill() decodes one block in at the write end, and play()
 * copies frames out at the read end and advances the position. The two sides share the ring and a
 * few atomic counters. A seek decodes into a separate staging block first, and that block then
 * replaces what the ring held.
 */
#include "platform/media/buffered_sound.h"

#include <cstring>

namespace kesh {

BufferedSound::BufferedSound(std::unique_ptr<SoundStream> stream, SampleRing& ring,
                             std::int64_t blockFrames)
    : stream_(std::move(stream)), ring_(ring), blockFrames_(blockFrames) {
    ring_.clear();
    refill();
}

// A block is decoded whenever the ring has room for a whole one.
bool BufferedSound::wantsRefill(std::int64_t blocks) const {
    return end_.load() < 0 && ring_.freeFrames() >= blocks * blockFrames_;
}

bool BufferedSound::refill() {
    if (!wantsRefill()) return false;
    // writeSpace() may cut this at the ring's wrap, and the end test below compares with the cut
    // count. With 4-frame blocks and 2 frames left before the wrap, reading 2 is a full read.
    std::int64_t frames = blockFrames_;
    float* to = ring_.writeSpace(frames);
    const std::int64_t got = stream_->read(to, frames);
    ring_.commitWrite(got);
    const std::int64_t decodedTo = decodedTo_.load() + got;
    decodedTo_.store(decodedTo);
    // Fewer frames than asked for: the end of the data, or of what can be read of it.
    if (got < frames) end_.store(decodedTo);
    return true;
}

std::int64_t BufferedSound::play(float* out, std::int64_t frames) {
    const std::int64_t played = ring_.read(out, frames);
    position_.fetch_add(played);
    return played;
}

bool BufferedSound::playedToEnd() const {
    const std::int64_t end = end_.load();
    return end >= 0 && position_.load() >= end;
}

void BufferedSound::prepareRestartAt(std::int64_t frame) {
    stagedAt_ = frame;
    // These values stand if the seek fails: restartPrepared() then puts the end at the restart
    // frame, so playedToEnd() is true at once.
    stagedFrames_ = 0;
    stagedEnds_ = true;
    if (!stream_->seek(frame)) return;
    if (!staged_)
        staged_ = std::make_unique_for_overwrite<float[]>(
            static_cast<std::size_t>(blockFrames_ * stream_->channels()));
    stagedFrames_ = stream_->read(staged_.get(), blockFrames_);
    // Fewer frames than asked for: the end of the data, as in refill().
    stagedEnds_ = stagedFrames_ < blockFrames_;
}

void BufferedSound::restartPrepared() {
    ring_.clear();
    const int channels = stream_->channels();
    // Ends only if the emptied ring can hold the whole staged block; in a full ring writeSpace()
    // gives 0 frames.
    for (std::int64_t copied = 0; copied < stagedFrames_;) {
        std::int64_t frames = stagedFrames_ - copied;
        float* to = ring_.writeSpace(frames);
        std::memcpy(to, staged_.get() + copied * channels,
                    static_cast<std::size_t>(frames * channels) * sizeof(float));
        ring_.commitWrite(frames);
        copied += frames;
    }
    position_.store(stagedAt_);
    decodedTo_.store(stagedAt_ + stagedFrames_);
    // Restarting at 1000 with 150 frames read of a 400-frame block puts the end at 1150.
    end_.store(stagedEnds_ ? stagedAt_ + stagedFrames_ : -1);
}

std::int64_t BufferedSound::length() const {
    if (const std::int64_t end = end_.load(); end >= 0) return end;
    if (const std::int64_t claimed = stream_->claimedFrames(); claimed >= 0) return claimed;
    return decodedTo_.load();
}

}  // namespace kesh
