#include "decoded_sound.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "mci_error.h"
#include "sdl_library.h"
#include "sndfile_library.h"

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sndfileLibrary().sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Some formats do not know their length in advance; they are read in blocks of this many frames.
constexpr sf_count_t kBlockFrames = 65536;

}  // namespace

DecodedSound decodeSoundFile(const std::string& path) {
    const SndfileLibrary& sndfile = deviceSndfile();
    SF_INFO info{};
    SndfileHandle file(sndfile.sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw EMCIDeviceError(sndfile.sf_strerror(nullptr));

    DecodedSound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    if (info.frames >= 0 && info.frames < SF_COUNT_MAX) {
        // The usual case: the length is known, and the samples are decoded straight into a
        // block of that size, which is not cleared first.
        sound.samples = std::make_unique_for_overwrite<float[]>(
            static_cast<std::size_t>(info.frames * info.channels));
        sound.frames = std::max<sf_count_t>(
            0, sndfile.sf_readf_float(file.get(), sound.samples.get(), info.frames));
        return sound;
    }
    std::vector<float> samples;
    for (sf_count_t got = kBlockFrames; got == kBlockFrames;) {
        const std::size_t at = samples.size();
        samples.resize(at + static_cast<std::size_t>(kBlockFrames * info.channels));
        got = std::max<sf_count_t>(
            0, sndfile.sf_readf_float(file.get(), samples.data() + at, kBlockFrames));
        samples.resize(at + static_cast<std::size_t>(got * info.channels));
    }
    sound.frames = static_cast<sf_count_t>(samples.size()) / info.channels;
    sound.samples = std::make_unique_for_overwrite<float[]>(samples.size());
    std::copy(samples.begin(), samples.end(), sound.samples.get());
    return sound;
}
