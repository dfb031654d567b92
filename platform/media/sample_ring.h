#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace kesh {

// Interleaved float frames handed from one writing thread to one reading thread without a lock:
// each side moves only its own counter, and neither ever waits for the other. The block is
// obtained once, when the ring is made.
class SampleRing {
public:
    SampleRing(int channels, std::int64_t capacityFrames);

    std::int64_t capacity() const { return capacity_; }

    // The writer's side: how many frames fit, where the next ones go (`frames` is cut to the
    // room that is contiguous there), and publishing those written.
    std::int64_t freeFrames() const;
    float* writeSpace(std::int64_t& frames);
    void commitWrite(std::int64_t frames);

    // The reader's side: copies up to `frames` frames into `out` and returns how many.
    std::int64_t read(float* out, std::int64_t frames);

    // Empties the ring; only while neither side is at work.
    void clear();

private:
    const int channels_;
    const std::int64_t capacity_;
    std::unique_ptr<float[]> samples_;
    std::atomic<std::int64_t> written_{0};  // frames ever written, moved by the writer
    std::atomic<std::int64_t> read_{0};     // frames ever read, moved by the reader
};

}  // namespace kesh
