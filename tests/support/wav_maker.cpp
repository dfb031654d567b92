/*
 * Turns a tone description into encoded sound through libsndfile, either in memory or straight to
 * disk. Both ways fill the same SF_INFO and share one block-wise encoder, which asks toneSample
 * for each frame, so a test can compute the expected sample itself. The in-memory way hands
 * libsndfile five callbacks over a byte vector with a position, which behave like a seekable file.
 */
#include "tests/support/wav_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {

// libsndfile's virtual I/O over a growing byte vector.
struct MemoryFile {
    std::vector<char> bytes;
    sf_count_t position = 0;
};

sf_count_t length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? file->position
                                                 : static_cast<sf_count_t>(file->bytes.size());
    file->position = base + offset;
    return file->position;
}

sf_count_t read(void* to, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // Negative when a seek went past the end; the clamp below then makes the read return 0 and
    // leaves the position alone.
    const sf_count_t available = static_cast<sf_count_t>(file->bytes.size()) - file->position;
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, available));
    if (n > 0) std::memcpy(to, file->bytes.data() + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

sf_count_t write(const void* from, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(file->position + count);
    // The vector only grows: 44 bytes written at position 0 of 1000 replace the first 44 and keep
    // the rest, so a header can be rewritten after the samples.
    if (end > file->bytes.size()) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, from, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}

sf_count_t tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Encodes the tone into `file` in blocks.
void writeTone(SNDFILE* file, const ToneWav& tone) {
    constexpr sf_count_t kBlockFrames = 65536;
    // Rounded to the nearest whole frame: the defaults give 0.5 * 22050 = 11025.
    const auto frames = static_cast<sf_count_t>(std::llround(tone.seconds * tone.sampleRate));
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * tone.channels));
    for (sf_count_t start = 0; start < frames; start += kBlockFrames) {
        // The last block may be short: 100000 frames go out as 65536 and then 34464.
        const sf_count_t count = std::min(kBlockFrames, frames - start);
        for (sf_count_t i = 0; i < count; ++i)
            for (int c = 0; c < tone.channels; ++c)
                block[static_cast<std::size_t>(i * tone.channels + c)] =
                    toneSample(tone, start + i);
        if (sf_writef_float(file, block.data(), count) != count)
            throw std::runtime_error("short write of test sound");
    }
}

SF_INFO infoFor(const ToneWav& tone) {
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    info.format = tone.format;
    return info;
}

}  // namespace

float toneSample(const ToneWav& tone, long long frame) {
    if (tone.noise) {
        // splitmix64 of the frame: the same sample for a frame whoever asks, none alike.
        auto bits = static_cast<std::uint64_t>(frame) + 0x9E3779B97F4A7C15ull;
        bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
        bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
        bits ^= bits >> 31;
        // From a tenth of the amplitude up, either way: never silence, which is the output's.
        const double unit = static_cast<double>(bits >> 12) / static_cast<double>(1ull << 52);
        // Bit 0 is not among the upper 52 bits that make unit, so sign and size come from
        // different bits.
        const double sign = (bits & 1) != 0 ? 1.0 : -1.0;
        // unit runs from 0 to just under 1, so with amplitude 0.5 the size lies between 0.05 and
        // 0.5.
        return static_cast<float>(sign * tone.amplitude * (0.1 + 0.9 * unit));
    }
    return static_cast<float>(
        tone.amplitude *
        std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(frame) / tone.sampleRate));
}

std::vector<char> makeWav(const ToneWav& tone) {
    MemoryFile memory;
    SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
    SF_INFO info = infoFor(tone);
    {
        // The inner scope closes the handle before the bytes are returned, since sf_close may
        // still write to memory through the callbacks.
        std::unique_ptr<SNDFILE, SndfileCloser> file(
            sf_open_virtual(&io, SFM_WRITE, &info, &memory));
        // With no handle to ask, sf_strerror(nullptr) tells why the last open failed.
        if (!file) throw std::runtime_error(sf_strerror(nullptr));
        writeTone(file.get(), tone);
    }
    return memory.bytes;
}

void writeWavFile(const std::string& path, const ToneWav& tone) {
    SF_INFO info = infoFor(tone);
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) throw std::runtime_error(sf_strerror(nullptr));
    writeTone(file.get(), tone);
}
