#include "buffered_sound.h"

BufferedSound::BufferedSound(std::unique_ptr<SoundStream> stream, SampleRing& ring,
                             std::int64_t blockFrames)
    : stream_(std::move(stream)), ring_(ring), blockFrames_(blockFrames) {
    ring_.clear();
    refill();
}

// A block is decoded whenever the ring has room for a whole one.
bool BufferedSound::wantsRefill() const {
    return end_.load() < 0 && ring_.freeFrames() >= blockFrames_;
}

bool BufferedSound::refill() {
    if (!wantsRefill()) return false;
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

void BufferedSound::restartAt(std::int64_t frame) {
    ring_.clear();
    position_.store(frame);
    decodedTo_.store(frame);
    if (!stream_->seek(frame)) {
        end_.store(frame);
        return;
    }
    end_.store(-1);
    refill();
}

std::int64_t BufferedSound::length() const {
    if (const std::int64_t end = end_.load(); end >= 0) return end;
    if (const std::int64_t claimed = stream_->claimedFrames(); claimed >= 0) return claimed;
    return decodedTo_.load();
}
