#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/sound/sound_probe.h"

namespace kesh {

class CheckedFile;

// A sound's rate, channel count and encoding.
struct SoundFormat {
    int sampleRate = 0;
    int channels = 0;
    int encoding = 0;          // libsndfile's subtype: SF_FORMAT_PCM_16, SF_FORMAT_IMA_ADPCM, ...
    std::string encodingName;  // as libsndfile names it: "IMA ADPCM", "32 bit float"
    // libsndfile's major format (SF_FORMAT_WAV, SF_FORMAT_FLAC, ...) of a sound read; a
    // conversion's target is always a WAV.
    int container = 0;
};

// Why a sound cannot be converted: it is no sound libsndfile reads, its channels cannot become
// the target's, or no WAV of the target's format can be written.
class SoundConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The format of the sound of `size` bytes that `read` gives, reading only its header. Throws
// SoundConversionError with libsndfile's text when it reads no sound there.
SoundFormat readSoundFormat(std::uint64_t size, const SoundBytesReader& read);

// Whether the sound is a WAV of the target's format already, which no conversion would improve.
bool isWavOf(const SoundFormat& sound, const SoundFormat& target);

// Throws SoundConversionError when libsndfile writes no WAV of this format.
void requireWritableWav(const SoundFormat& format);

// The libsoxr quality recipe every conversion resamples at: its very high quality (SOXR_VHQ).
extern const unsigned long kResamplingQuality;

struct ConversionOutcome {
    SoundFormat from;
    std::uint64_t clippedSamples = 0;
};

// Decodes the sound of `size` bytes a block at a time and writes it into `output` (open for
// reading and writing, empty) as a WAV of the target's format, as libsndfile writes it:
// resampled with libsoxr at its very high quality, stereo made mono as the mean of its two
// channels or mono made stereo by copying it, TPDF dithered where the samples have more bits
// than the target holds (where the rate or channels change, they always have), clipped to full
// scale and counted. Memory does not grow with the sound's length. The WAV may hold at most
// `largest` bytes: a sound whose header gives a length that would pass it, converted at the rate
// ratio, is refused before anything is written, and any other one as soon as what was written
// passes it. Throws SoundConversionError when the sound cannot be read or converted (before
// writing anything when its header says so); what `read` or `output` throw is thrown again.
ConversionOutcome convertSound(std::uint64_t size, const SoundBytesReader& read,
                               const SoundFormat& target, CheckedFile& output,
                               std::uint64_t largest);

}  // namespace kesh
