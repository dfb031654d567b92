#include "platform/sound/sound_shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include "platform/sound/sndfile_library.h"
#include "platform/sound/sound_bytes_view.h"

namespace kesh {

namespace {

constexpr sf_count_t kBlockFrames = 4096;

// The smallest sample that is at full scale for the encoding, as libsndfile gives it in -1..1:
// the largest positive value of 8 or 16 bits (and of the companding laws, which reach less),
// which wider encodings exceed only at their own full scale.
float fullScale(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 127.0f / 128.0f;
        case SF_FORMAT_ULAW:
            return 32124.0f / 32768.0f;
        case SF_FORMAT_ALAW:
            return 32256.0f / 32768.0f;
        default:
            return 32767.0f / 32768.0f;
    }
}

struct Range {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();

    void add(float sample) {
        low = sample < low ? sample : low;
        high = sample > high ? sample : high;
    }
    // Whether a sample of the range is at full scale, either way.
    bool reaches(float full) const { return high >= full || low <= -full; }
};

// The range of every `step`th of `count` samples.
Range rangeOf(const float* samples, std::size_t count, int step) {
    Range range;
    for (std::size_t i = 0; i < count; i += static_cast<std::size_t>(step)) range.add(samples[i]);
    return range;
}

// Four samples at once, as the compiler's vector extension holds them in one register.
using Four = float __attribute__((vector_size(16)));

// The ranges of the one or two interleaved channels of `count` samples: eight at a time in two
// registers, whose positions are always the same channels (eight samples are whole frames),
// then folded into one range per channel.
std::array<Range, 2> lanesOf(const float* samples, std::size_t count, int channels) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Four low[2] = {{kInfinity, kInfinity, kInfinity, kInfinity},
                   {kInfinity, kInfinity, kInfinity, kInfinity}};
    Four high[2] = {-low[0], -low[1]};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int half = 0; half < 2; ++half) {
            Four four;
            std::memcpy(&four, samples + i + 4 * half, sizeof four);
            low[half] = four < low[half] ? four : low[half];
            high[half] = four > high[half] ? four : high[half];
        }
    }
    std::array<Range, 2> lanes;
    const auto lane = static_cast<std::size_t>(channels);
    for (std::size_t k = 0; k < 8; ++k) {
        Range& range = lanes[k % lane];
        range.low = std::min(range.low, low[k / 4][k % 4]);
        range.high = std::max(range.high, high[k / 4][k % 4]);
    }
    for (; i < count; ++i) lanes[i % lane].add(samples[i]);
    return lanes;
}

struct Bucket {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    bool clipped = false;

    void add(const Bucket& other) {
        low = std::min(low, other.low);
        high = std::max(high, other.high);
        clipped = clipped || other.clipped;
    }
};

// Equal stretches of frames, as many as there is room for: when the room is full, neighbours
// merge and every stretch doubles, so any length fits in the same memory.
class Stretches {
public:
    Stretches(int lanes, int room)
        : lanes_(lanes), room_(room), buckets_(static_cast<std::size_t>(lanes * room)) {}

    // How many frames the current stretch still takes.
    std::int64_t roomInCurrent() const { return framesEach_ - inCurrent_; }

    void add(int lane, float low, float high, bool clipped) {
        Bucket& bucket = buckets_[static_cast<std::size_t>(lane * room_ + filled_)];
        bucket.add(Bucket{low, high, clipped});
    }

    // `count` frames, at most roomInCurrent(), were added.
    void framesDone(std::int64_t count) {
        frames_ += count;
        inCurrent_ += count;
        if (inCurrent_ < framesEach_) return;
        inCurrent_ = 0;
        if (++filled_ < room_) return;
        for (int lane = 0; lane < lanes_; ++lane) {
            Bucket* row = &buckets_[static_cast<std::size_t>(lane * room_)];
            for (int i = 0; i < room_ / 2; ++i) {
                Bucket merged = row[2 * i];
                merged.add(row[2 * i + 1]);
                row[i] = merged;
            }
            std::fill(row + room_ / 2, row + room_, Bucket{});
        }
        filled_ = room_ / 2;
        framesEach_ *= 2;
    }

    // The stretches spread over `columns` columns by where their frames lie.
    SoundShape shape(int columns) const {
        SoundShape shape{lanes_, columns,
                         std::vector<ShapeColumn>(static_cast<std::size_t>(lanes_ * columns))};
        if (frames_ == 0) return shape;
        const std::int64_t used = filled_ + (inCurrent_ > 0 ? 1 : 0);
        for (int column = 0; column < columns; ++column) {
            const std::int64_t first = frames_ * column / columns;
            const std::int64_t end = std::max(first + 1, frames_ * (column + 1) / columns);
            const std::int64_t from = std::min(first / framesEach_, used - 1);
            const std::int64_t to = std::min((end - 1) / framesEach_, used - 1);
            for (int lane = 0; lane < lanes_; ++lane) {
                Bucket all;
                for (std::int64_t i = from; i <= to; ++i)
                    all.add(buckets_[static_cast<std::size_t>(lane * room_ + i)]);
                shape.points[static_cast<std::size_t>(lane * columns + column)] = {
                    all.low, all.high, all.clipped};
            }
        }
        return shape;
    }

private:
    int lanes_;
    int room_;
    std::vector<Bucket> buckets_;
    int filled_ = 0;
    std::int64_t inCurrent_ = 0;
    std::int64_t framesEach_ = 1;
    std::int64_t frames_ = 0;
};

}  // namespace

std::optional<SoundShape> soundShape(std::uint64_t size, const SoundBytesReader& read, int columns,
                                     const std::atomic<bool>& cancelled) {
    SoundBytesView view{read, static_cast<sf_count_t>(size), 0, nullptr};
    SF_INFO info{};
    std::string error;
    const SndfileHandle file = openSoundBytes(view, info, error);
    if (!file || info.channels <= 0 || columns <= 0) return std::nullopt;

    const int channels = info.channels;
    const int lanes = channels == 2 ? 2 : 1;
    const float full = fullScale(info.format);
    // Four stretches a column at most, two at least once the sound is longer than that.
    Stretches stretches(lanes, 4 * columns);
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * channels));
    const SndfileLibrary& sndfile = sndfileLibrary();
    while (!cancelled.load(std::memory_order_relaxed)) {
        const sf_count_t got = sndfile.sf_readf_float(file.get(), block.data(), kBlockFrames);
        if (view.failure) std::rethrow_exception(view.failure);
        if (got <= 0) return stretches.shape(columns);
        // A run of frames at a time, as long as the current stretch takes, in tight loops.
        for (sf_count_t frame = 0; frame < got;) {
            const sf_count_t run = std::min<sf_count_t>(got - frame, stretches.roomInCurrent());
            const float* samples = &block[static_cast<std::size_t>(frame * channels)];
            const std::size_t count = static_cast<std::size_t>(run * channels);
            if (channels <= 2) {
                const std::array<Range, 2> ranges = lanesOf(samples, count, channels);
                for (int lane = 0; lane < channels; ++lane) {
                    const Range& range = ranges[static_cast<std::size_t>(lane)];
                    stretches.add(lane, range.low, range.high, range.reaches(full));
                }
            } else {
                const Range all = rangeOf(samples, count, 1);
                Range mixed;
                for (std::size_t i = 0; i < count; i += static_cast<std::size_t>(channels)) {
                    float sum = 0;
                    for (int channel = 0; channel < channels; ++channel)
                        sum += samples[i + channel];
                    mixed.add(sum / static_cast<float>(channels));
                }
                stretches.add(0, mixed.low, mixed.high, all.reaches(full));
            }
            stretches.framesDone(run);
            frame += run;
        }
    }
    return std::nullopt;
}

}  // namespace kesh
