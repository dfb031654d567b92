/*
 * A ring for one writer and one reader, built on two counters that only grow between clears. Their
 * difference is the fill level, and each modulo the capacity is an index, so full and empty stay
 * distinct.
 */
#include "platform/media/sample_ring.h"

#include <algorithm>
#include <cstring>

namespace kesh {

SampleRing::SampleRing(int channels, std::int64_t capacityFrames)
    : channels_(channels),
      capacity_(capacityFrames),
      samples_(std::make_unique_for_overwrite<float[]>(
          static_cast<std::size_t>(capacityFrames * channels))) {}

std::int64_t SampleRing::freeFrames() const {
    // The acquire pairs with the release in read(): frames counted as free have already been
    // copied out.
    return capacity_ -
           (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

float* SampleRing::writeSpace(std::int64_t& frames) {
    const std::int64_t start = written_.load(std::memory_order_relaxed) % capacity_;
    // With capacity 10, 18 written and 12 read, 4 frames are free but only 2 lie before the wrap,
    // so a request for 4 becomes 2.
    frames = std::clamp<std::int64_t>(frames, 0, std::min(freeFrames(), capacity_ - start));
    return samples_.get() + start * channels_;
}

void SampleRing::commitWrite(std::int64_t frames) {
    written_.store(written_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

std::int64_t SampleRing::read(float* out, std::int64_t frames) {
    const std::int64_t from = read_.load(std::memory_order_relaxed);
    const std::int64_t count =
        std::clamp<std::int64_t>(written_.load(std::memory_order_acquire) - from, 0, frames);
    const std::int64_t start = from % capacity_;
    // The copy is split at the wrap; the second part starts at index 0 and may be empty.
    const std::int64_t first = std::min(count, capacity_ - start);
    const auto bytes = [this](std::int64_t n) {
        return static_cast<std::size_t>(n * channels_) * sizeof(float);
    };
    std::memcpy(out, samples_.get() + start * channels_, bytes(first));
    std::memcpy(out + first * channels_, samples_.get(), bytes(count - first));
    read_.store(from + count, std::memory_order_release);
    return count;
}

void SampleRing::clear() {
    read_.store(0);
    written_.store(0);
}

}  // namespace kesh
