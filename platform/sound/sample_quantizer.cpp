/*
 * Maps a libsndfile encoding to a sample width and rounds doubles to that width in place. The
 * constructor derives the scale and limits from the width; quantize() applies them, drawing its
 * dither from uniform(). The clip count and generator state carry over between calls, so the size
 * of the blocks does not change the result.
 */
#include "platform/sound/sample_quantizer.h"

#include <sndfile.h>

#include <cmath>

namespace kesh {

int fixedPointBits(int encoding) {
    switch (encoding) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
            return 8;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
            return 32;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return 0;
        default:
            return 16;
    }
}

int precisionBits(int encoding) {
    switch (encoding) {
        case SF_FORMAT_DOUBLE:
            return 53;
        // Fixed-point encodings of other containers than WAV (CAF's ALAC, AIFF's DWVW).
        case SF_FORMAT_ALAC_20:
            return 20;
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_DWVW_24:
            return 24;
        case SF_FORMAT_ALAC_32:
            return 32;
        default:
            break;
    }
    const int bits = fixedPointBits(encoding);
    return bits == 0 ? 24 : bits;
}

SampleQuantizer::SampleQuantizer(int encoding, bool dither)
    : bits_(fixedPointBits(encoding)), dither_(dither && bits_ != 0) {
    if (bits_ == 0) return;
    scale_ = std::ldexp(1.0, bits_ - 1);
    lowest_ = -scale_;
    // With 16 bits the range is -32768 to 32767, so an undithered 1.0 scales to 32768 and is
    // counted as clipped.
    highest_ = scale_ - 1.0;
}

double SampleQuantizer::uniform() {
    // xorshift64*: fast, and far better than dither needs.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The top 53 bits fit a double exactly, which gives a value from 0 up to, but not including,
    // 1.
    return static_cast<double>((state_ * 0x2545F4914F6CDD1Du) >> 11) * 0x1p-53;
}

void SampleQuantizer::quantize(double* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        double value = samples[i] * scale_;
        if (bits_ != 0) {
            // Triangular, one step either way: the rounding error no longer follows the signal.
            if (dither_) value += uniform() - uniform();
            value = std::nearbyint(value);
        }
        // Tested after dither and rounding, as either can carry a value past the limit.
        if (value < lowest_ || value > highest_) {
            ++clipped_;
            value = value < lowest_ ? lowest_ : highest_;
        }
        samples[i] = value;
    }
}

}  // namespace kesh
