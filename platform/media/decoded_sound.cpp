#include "decoded_sound.h"

#include <sndfile.h>

#include <memory>

#include "mci_error.h"

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Some formats do not know their length in advance; they are read in blocks of this many frames.
constexpr sf_count_t kBlockFrames = 65536;

}  // namespace

DecodedSound decodeSoundFile(const std::string& path) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw EMCIDeviceError(sf_strerror(nullptr));

    DecodedSound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    const bool lengthKnown = info.frames >= 0 && info.frames < SF_COUNT_MAX;
    sf_count_t read = 0;
    for (sf_count_t want = lengthKnown ? info.frames : kBlockFrames; want > 0;) {
        sound.samples.resize(static_cast<std::size_t>((read + want) * info.channels));
        const sf_count_t got =
            sf_readf_float(file.get(), sound.samples.data() + read * info.channels, want);
        if (got < 0) throw EMCIDeviceError(sf_strerror(file.get()));
        read += got;
        if (lengthKnown || got < want) break;
    }
    sound.samples.resize(static_cast<std::size_t>(read * info.channels));
    return sound;
}
