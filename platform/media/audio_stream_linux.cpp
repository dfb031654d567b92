#include "platform/media/audio_stream.h"

#include <cstdlib>
#include <cstring>

#include "platform/media/mci_error.h"
#include "platform/media/pulse_stream.h"
#include "platform/media/sdl_stream.h"
#include "platform/sound/shared_library.h"

namespace kesh {

namespace {

// SDL_AUDIODRIVER chooses SDL's driver; one that names none, or the sound server, lets the
// server be spoken to directly, which SDL 2 does with a buffer too small to stay quiet.
bool serverMayBeUsed() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 ||
           std::strcmp(driver, "pulse") == 0 || std::strcmp(driver, "pipewire") == 0;
}

}  // namespace

std::unique_ptr<AudioStream> openAudioStream(int sampleRate, int channels,
                                             AudioStream::Source& source) {
    if (serverMayBeUsed()) {
        try {
            return std::make_unique<PulseStream>(sampleRate, channels, source);
        } catch (const EMCIDeviceError&) {
            // No server answers (or no libpulse): SDL's own drivers are tried, and their
            // failure is the one told.
        } catch (const LibraryLoadError&) {
        }
    }
    return std::make_unique<SdlStream>(sampleRate, channels, source);
}

}  // namespace kesh
