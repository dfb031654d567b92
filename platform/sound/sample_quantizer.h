#pragma once

#include <cstddef>
#include <cstdint>

namespace kesh {

// The bits of the linear samples a WAV of libsndfile's `encoding` (SF_FORMAT_PCM_16, ...) holds,
// or that its encoder takes (16 for mu-law, A-law, the ADPCMs and GSM 6.10, which libsndfile
// codes from 16-bit samples); 0 for floating point.
int fixedPointBits(int encoding);

// The precision a decoded sound of `encoding` has: its fixed-point bits (20, 24 or 32 for ALAC and
// 24-bit DWVW too), 24 for 32-bit float and for the lossy codecs (decoded to float), 53 for 64-bit
// float.
int precisionBits(int encoding);

// Makes samples at full scale 1.0 into what libsndfile writes a WAV of one encoding from: for
// fixed-point encodings, whole numbers of the encoding's own scale (2^(bits-1) to full scale, so
// that a sample read from a file of the same encoding goes back unchanged), optionally TPDF
// dithered first; for floating point, the samples themselves. Samples beyond full scale are
// clipped to it and counted. No gain is applied.
class SampleQuantizer {
public:
    SampleQuantizer(int encoding, bool dither);

    void quantize(double* samples, std::size_t count);

    // Fixed-point samples are handed to libsndfile in their own scale, with its normalisation
    // off; floating point ones at full scale 1.0.
    bool normalised() const noexcept { return bits_ == 0; }
    std::uint64_t clipped() const noexcept { return clipped_; }

private:
    double uniform();

    int bits_;
    bool dither_;
    double scale_ = 1.0;
    double lowest_ = -1.0;
    double highest_ = 1.0;
    std::uint64_t clipped_ = 0;
    // A fixed seed: the same input gives the same entry, so a rebuilt pack is the same pack.
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

}  // namespace kesh
