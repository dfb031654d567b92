#include "platform/media/sdl_stream.h"

#include <SDL.h>

#include <cstring>
#include <type_traits>

#include "platform/media/mci_error.h"
#include "platform/media/sdl_library.h"

namespace kesh {

static_assert(std::is_same_v<SDL_AudioDeviceID, std::uint32_t>, "the header keeps it as such");

namespace {

Uint16 bufferFramesFor(int sampleRate) {
    Uint16 frames = 16;
    while (frames < sampleRate / 100 && frames < 8192) frames *= 2;
    return frames;
}

}  // namespace

SdlStream::SdlStream(int sampleRate, int channels, Source& source)
    : source_(source), channels_(channels) {
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = bufferFramesFor(sampleRate);
    wanted.callback = &SdlStream::fill;
    wanted.userdata = this;
    // SDL converts to whatever the output takes, so the callback always gets the sound's format.
    SDL_AudioSpec obtained{};
    output_ = sdlLibrary().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output_ == 0) throw EMCIDeviceError(sdlLibrary().SDL_GetError());
    stepFrames_ = wanted.samples;
}

SdlStream::~SdlStream() {
    // Waits for SDL's thread to finish the buffer it is playing.
    sdlLibrary().SDL_CloseAudioDevice(output_);
}

void SdlStream::fill(void* self, std::uint8_t* stream, int bytes) {
    // On SDL's thread, under the output's lock. An output that went away still asks for its
    // buffers; what the source has not, is silence.
    auto* me = static_cast<SdlStream*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    const auto frames =
        static_cast<std::int64_t>(bytes) / static_cast<std::int64_t>(sizeof(float) * me->channels_);
    const std::int64_t pulled = me->source_.pull(out, frames);
    std::memset(out + pulled * me->channels_, 0,
                static_cast<std::size_t>((frames - pulled) * me->channels_) * sizeof(float));
}

void SdlStream::start() { sdlLibrary().SDL_PauseAudioDevice(output_, 0); }

std::int64_t SdlStream::halt() {
    // SDL holds the output's lock while it calls fill(), so once this returns no fill() is under
    // way. What its buffer holds is played out: nothing is dropped.
    sdlLibrary().SDL_PauseAudioDevice(output_, 1);
    return 0;
}

void SdlStream::lock() { sdlLibrary().SDL_LockAudioDevice(output_); }

void SdlStream::unlock() { sdlLibrary().SDL_UnlockAudioDevice(output_); }

bool SdlStream::gone() const {
    // SDL marks an output it lost "stopped"; an open one is paused or playing.
    return sdlLibrary().SDL_GetAudioDeviceStatus(output_) == SDL_AUDIO_STOPPED;
}

}  // namespace kesh
