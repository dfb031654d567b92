#include "platform/sound/sound_shape.h"

#include <time.h>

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

// How libsndfile hands a sound's samples out without converting them: encodings of 16 bits or
// fewer as shorts (8-bit ones shifted up to 16), wider fixed-point ones as ints (shifted up to
// 32), the rest as floats.
enum class SampleType { Short, Int, Float };

SampleType sampleTypeOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
        case SF_FORMAT_VOX_ADPCM:
        case SF_FORMAT_NMS_ADPCM_16:
        case SF_FORMAT_NMS_ADPCM_24:
        case SF_FORMAT_NMS_ADPCM_32:
        case SF_FORMAT_G721_32:
        case SF_FORMAT_G723_24:
        case SF_FORMAT_G723_40:
        case SF_FORMAT_DWVW_12:
        case SF_FORMAT_DWVW_16:
        case SF_FORMAT_DPCM_8:
        case SF_FORMAT_DPCM_16:
        case SF_FORMAT_ALAC_16:
            return SampleType::Short;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_DWVW_24:
        case SF_FORMAT_DWVW_N:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_ALAC_32:
            return SampleType::Int;
        default:
            return SampleType::Float;
    }
}

// The smallest sample that is at full scale, either way, for the encoding, as libsndfile gives
// it in -1..1: the largest positive value of 8 or 16 bits (and of the companding laws, which
// reach less), which wider encodings exceed only at their own full scale.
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

// A sample type's scale (full scale 1.0 as libsndfile scales it) and its full-scale threshold.
template <typename Sample>
struct Scale;
template <>
struct Scale<short> {
    static constexpr float kOne = 32768.0f;
    static short full(int format) {
        return static_cast<short>(std::lround(fullScale(format) * kOne));
    }
};
template <>
struct Scale<int> {
    static constexpr float kOne = 2147483648.0f;
    static int full(int format) {
        return static_cast<int>(std::lround(fullScale(format) * 32768.0f)) << 16;
    }
};
template <>
struct Scale<float> {
    static constexpr float kOne = 1.0f;
    static float full(int format) { return fullScale(format); }
};

template <typename Sample>
struct Range {
    Sample low = std::numeric_limits<Sample>::max();
    Sample high = std::numeric_limits<Sample>::lowest();

    void add(Sample sample) {
        low = sample < low ? sample : low;
        high = sample > high ? sample : high;
    }
    // Whether a sample of the range is at full scale, either way.
    bool reaches(Sample full) const { return high >= full || low <= -full; }
};

// 16 bytes of samples at once, as the compiler's vector extension holds them in one register of
// SSE2: an even count, so each position always holds the same one of one or two channels.
template <typename Sample>
struct WideOf;
template <>
struct WideOf<short> {
    typedef short Type __attribute__((vector_size(16)));
};
template <>
struct WideOf<int> {
    typedef int Type __attribute__((vector_size(16)));
};
template <>
struct WideOf<float> {
    typedef float Type __attribute__((vector_size(16)));
};
template <typename Sample>
using Wide = typename WideOf<Sample>::Type;

// The ranges of the one or two interleaved channels of `count` samples, a vector at a time, then
// folded into one range per channel.
template <typename Sample>
std::array<Range<Sample>, 2> lanesOf(const Sample* samples, std::size_t count, int channels) {
    constexpr std::size_t kWidth = 16 / sizeof(Sample);
    // Two registers each way, so that consecutive steps do not wait on each other.
    Wide<Sample> low[2], high[2];
    low[0] = low[1] = Wide<Sample>{} + std::numeric_limits<Sample>::max();
    high[0] = high[1] = Wide<Sample>{} + std::numeric_limits<Sample>::lowest();
    std::size_t i = 0;
    for (; i + 2 * kWidth <= count; i += 2 * kWidth) {
        for (int half = 0; half < 2; ++half) {
            Wide<Sample> wide;
            std::memcpy(&wide, samples + i + kWidth * static_cast<std::size_t>(half), sizeof wide);
            low[half] = wide < low[half] ? wide : low[half];
            high[half] = wide > high[half] ? wide : high[half];
        }
    }
    low[0] = low[1] < low[0] ? low[1] : low[0];
    high[0] = high[1] > high[0] ? high[1] : high[0];
    Sample lows[kWidth], highs[kWidth];
    std::memcpy(lows, &low[0], sizeof lows);
    std::memcpy(highs, &high[0], sizeof highs);
    // Even positions hold the left channel, odd ones the right (or both the one channel).
    std::array<Range<Sample>, 2> lanes;
    for (std::size_t k = 0; k < kWidth; k += 2) {
        for (std::size_t side = 0; side < 2; ++side) {
            lanes[side].low = std::min(lanes[side].low, lows[k + side]);
            lanes[side].high = std::max(lanes[side].high, highs[k + side]);
        }
    }
    if (channels == 1) {
        lanes[0].low = std::min(lanes[0].low, lanes[1].low);
        lanes[0].high = std::max(lanes[0].high, lanes[1].high);
        for (; i < count; ++i) lanes[0].add(samples[i]);
    } else {
        for (; i < count; ++i) lanes[i & 1].add(samples[i]);
    }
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
    // `expected`: at most as many frames as the sound can hold, so that its stretches start as
    // long as they can be and still fill half the room or more (0 when nothing is known).
    Stretches(int lanes, int room, std::int64_t expected)
        : lanes_(lanes), room_(room), buckets_(static_cast<std::size_t>(lanes * room)) {
        while (framesEach_ * room_ < expected) framesEach_ *= 2;
    }

    std::int64_t frames() const { return frames_; }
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

    // The stretches spread over the first `drawn` of `columns` columns by where their frames lie.
    SoundShape shape(int columns, int drawn) const {
        SoundShape shape{lanes_, columns,
                         std::vector<ShapeColumn>(static_cast<std::size_t>(lanes_ * columns))};
        shape.drawnColumns = drawn;
        if (frames_ == 0) return shape;
        const std::int64_t used = filled_ + (inCurrent_ > 0 ? 1 : 0);
        for (int column = 0; column < drawn; ++column) {
            const std::int64_t first = frames_ * column / drawn;
            const std::int64_t end = std::max(first + 1, frames_ * (column + 1) / drawn);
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

// The most frames `size` bytes can hold in an encoding of fixed bytes a sample; 0 for the others,
// whose frames may take any few bytes (FLAC's constant subframes, say).
std::int64_t mostFrames(std::uint64_t size, const SF_INFO& info) {
    int bits = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            bits = 8;
            break;
        case SF_FORMAT_PCM_16:
            bits = 16;
            break;
        case SF_FORMAT_PCM_24:
            bits = 24;
            break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            bits = 32;
            break;
        case SF_FORMAT_DOUBLE:
            bits = 64;
            break;
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
            bits = 4;
            break;
        default:
            return 0;
    }
    const auto most = static_cast<std::int64_t>(size * 8 / static_cast<std::uint64_t>(bits) /
                                                static_cast<std::uint64_t>(info.channels));
    return info.frames >= 0 ? std::min<std::int64_t>(most, info.frames) : most;
}

std::chrono::nanoseconds threadTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// One block's frames of one sample type, added to the stretches a run at a time: as many frames
// as the current stretch takes, in tight loops.
template <typename Sample>
void addBlock(Stretches& stretches, const Sample* block, std::int64_t frames, int channels,
              Sample full) {
    constexpr float kOne = Scale<Sample>::kOne;
    for (std::int64_t frame = 0; frame < frames;) {
        const std::int64_t run = std::min(frames - frame, stretches.roomInCurrent());
        const Sample* samples = block + frame * channels;
        const auto count = static_cast<std::size_t>(run * channels);
        if (channels <= 2) {
            const std::array<Range<Sample>, 2> ranges = lanesOf(samples, count, channels);
            for (int lane = 0; lane < channels; ++lane) {
                const Range<Sample>& range = ranges[static_cast<std::size_t>(lane)];
                stretches.add(lane, static_cast<float>(range.low) / kOne,
                              static_cast<float>(range.high) / kOne, range.reaches(full));
            }
        } else {
            // Mixed as the mean of the channels; clipped where any channel is.
            const std::array<Range<Sample>, 2> all = lanesOf(samples, count, 1);
            Range<double> mixed;
            for (std::size_t i = 0; i < count; i += static_cast<std::size_t>(channels)) {
                double sum = 0;
                for (int channel = 0; channel < channels; ++channel) sum += samples[i + channel];
                mixed.add(sum / channels);
            }
            stretches.add(0, static_cast<float>(mixed.low / kOne),
                          static_cast<float>(mixed.high / kOne), all[0].reaches(full));
        }
        stretches.framesDone(run);
        frame += run;
    }
}

}  // namespace

struct ShapeDecoding::State {
    State(std::uint64_t size, SoundBytesReader bytes, int columns, std::chrono::nanoseconds budget)
        : read(std::move(bytes)),
          view{read, static_cast<sf_count_t>(size), 0, nullptr},
          columns(columns),
          budget(budget) {}

    SoundBytesReader read;
    SoundBytesView view;
    int columns;
    std::chrono::nanoseconds budget;
    std::chrono::nanoseconds spent{0};
    SF_INFO info{};
    SndfileHandle file;
    SampleType type = SampleType::Float;
    std::optional<Stretches> stretches;
    std::vector<short> shorts;
    std::vector<int> ints;
    std::vector<float> floats;
    bool done = false;
    bool partial = false;

    // Decodes one block and adds it; false at the end of the sound.
    bool decodeBlock() {
        const SndfileLibrary& sndfile = sndfileLibrary();
        const int channels = info.channels;
        sf_count_t got = 0;
        switch (type) {
            case SampleType::Short:
                got = sndfile.sf_readf_short(file.get(), shorts.data(), kBlockFrames);
                if (got > 0)
                    addBlock(*stretches, shorts.data(), got, channels,
                             Scale<short>::full(info.format));
                break;
            case SampleType::Int:
                got = sndfile.sf_readf_int(file.get(), ints.data(), kBlockFrames);
                if (got > 0)
                    addBlock(*stretches, ints.data(), got, channels, Scale<int>::full(info.format));
                break;
            case SampleType::Float:
                got = sndfile.sf_readf_float(file.get(), floats.data(), kBlockFrames);
                if (got > 0)
                    addBlock(*stretches, floats.data(), got, channels,
                             Scale<float>::full(info.format));
                break;
        }
        if (view.failure) std::rethrow_exception(view.failure);
        return got > 0;
    }
};

ShapeDecoding::ShapeDecoding(std::uint64_t size, SoundBytesReader read, int columns,
                             std::chrono::nanoseconds budget)
    : state_(std::make_unique<State>(size, std::move(read), columns, budget)) {
    State& state = *state_;
    std::string error;
    state.file = openSoundBytes(state.view, state.info, error);
    if (!state.file || state.info.channels <= 0 || columns <= 0) {
        state.file.reset();
        return;
    }
    const int channels = state.info.channels;
    // Four stretches a column at most, two at least once the sound is longer than that.
    state.stretches.emplace(channels == 2 ? 2 : 1, 4 * columns, mostFrames(size, state.info));
    state.type = sampleTypeOf(state.info.format);
    const auto block = static_cast<std::size_t>(kBlockFrames * channels);
    switch (state.type) {
        case SampleType::Short:
            state.shorts.resize(block);
            break;
        case SampleType::Int:
            state.ints.resize(block);
            break;
        case SampleType::Float:
            state.floats.resize(block);
            break;
    }
}

ShapeDecoding::~ShapeDecoding() = default;

bool ShapeDecoding::isSound() const { return static_cast<bool>(state_->file); }

ShapeDecoding::Progress ShapeDecoding::advance(const std::atomic<bool>& stop) {
    State& state = *state_;
    if (!state.file) return Progress::Done;
    const std::chrono::nanoseconds start = threadTime() - state.spent;
    while (!state.done) {
        if (stop.load(std::memory_order_relaxed)) {
            state.spent = threadTime() - start;
            return Progress::Stopped;
        }
        if (!state.decodeBlock()) {
            state.done = true;
        } else if (threadTime() - start >= state.budget) {
            state.done = true;
            state.partial = true;
        }
    }
    state.spent = threadTime() - start;
    return Progress::Done;
}

SoundShape ShapeDecoding::shape() const {
    const State& state = *state_;
    if (!state.stretches) return {};
    const std::int64_t frames = state.stretches->frames();
    const sf_count_t claimed = state.info.frames;
    int drawn = state.columns;
    // The part read, where it lies in the length the header claims.
    if (state.partial && claimed > frames && claimed < SF_COUNT_MAX)
        drawn = std::max<int>(
            1, static_cast<int>(static_cast<double>(state.columns) * static_cast<double>(frames) /
                                static_cast<double>(claimed)));
    SoundShape shape = state.stretches->shape(state.columns, drawn);
    shape.partial = state.partial;
    shape.drawnSeconds =
        state.info.samplerate > 0 ? static_cast<double>(frames) / state.info.samplerate : 0;
    return shape;
}

std::optional<SoundShape> soundShape(std::uint64_t size, const SoundBytesReader& read, int columns,
                                     const std::atomic<bool>& cancelled) {
    ShapeDecoding decoding(size, read, columns);
    if (!decoding.isSound()) return std::nullopt;
    if (decoding.advance(cancelled) == ShapeDecoding::Progress::Stopped) return std::nullopt;
    return decoding.shape();
}

}  // namespace kesh
