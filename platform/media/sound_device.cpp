#include "sound_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "device_type.h"
#include "mci_error.h"
#include "playable_format.h"
#include "sdl_library.h"

namespace {

// The output's buffer holds about 10 ms: pause and stop are heard at once, and closing, which
// waits for the audio thread to finish its buffer, is quick.
Uint16 bufferFramesFor(int sampleRate) {
    Uint16 frames = 256;
    while (frames < sampleRate / 100 && frames < 8192) frames *= 2;
    return frames;
}

}  // namespace

SoundDevice::SoundDevice(EndNotice endNotice) : endNotice_(std::move(endNotice)) {}

SoundDevice::~SoundDevice() { close(); }

void SoundDevice::open(const std::string& path) {
    close();
    requireDeviceForFile(path);
    DecodedSound sound = decodeSoundFile(path);
    if (!audio_) audio_.emplace();

    if (const std::string reason = unplayableFormatReason(sound.sampleRate, sound.channels);
        !reason.empty())
        throw EMCIDeviceError(reason);
    SDL_AudioSpec wanted{};
    wanted.freq = sound.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(sound.channels);
    wanted.samples = bufferFramesFor(sound.sampleRate);
    wanted.callback = &SoundDevice::fill;
    wanted.userdata = this;
    // SDL converts to whatever the output takes, so the callback always gets the sound's format.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID output =
        sdlLibrary().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output == 0) throw EMCIDeviceError(sdlLibrary().SDL_GetError());

    sound_ = std::move(sound);
    output_ = output;
    position_ = 0;
    mode_ = DeviceMode::Stopped;
}

void SoundDevice::close() {
    if (output_ != 0) sdlLibrary().SDL_CloseAudioDevice(std::exchange(output_, 0));
    sound_ = {};
    position_ = 0;
    mode_ = DeviceMode::NotOpen;
}

void SoundDevice::play() {
    if (mode_ == DeviceMode::NotOpen) return;
    ++generation_;
    endReported_ = false;
    mode_ = DeviceMode::Playing;
    pauseOutput(false);
}

void SoundDevice::pause() {
    if (mode_ != DeviceMode::Playing) return;
    pauseOutput(true);
    mode_ = DeviceMode::Paused;
}

void SoundDevice::resume() {
    if (mode_ != DeviceMode::Paused) return;
    mode_ = DeviceMode::Playing;
    pauseOutput(false);
}

void SoundDevice::stop() {
    if (mode_ != DeviceMode::Playing && mode_ != DeviceMode::Paused) return;
    pauseOutput(true);
    mode_ = DeviceMode::Stopped;
}

void SoundDevice::seek(std::int64_t frame) {
    if (mode_ == DeviceMode::NotOpen) return;
    position_ = std::clamp<std::int64_t>(frame, 0, lengthFrames());
}

void SoundDevice::soundEnded(unsigned generation) {
    if (generation != generation_ || mode_ != DeviceMode::Playing) return;
    pauseOutput(true);
    mode_ = DeviceMode::Stopped;
}

std::int64_t SoundDevice::lengthFrames() const { return sound_.frames; }

std::int64_t SoundDevice::positionMs() const { return toMs(positionFrames()); }

std::int64_t SoundDevice::lengthMs() const { return toMs(lengthFrames()); }

std::int64_t SoundDevice::toMs(std::int64_t frames) const {
    return sound_.sampleRate ? frames * 1000 / sound_.sampleRate : 0;
}

void SoundDevice::pauseOutput(bool paused) {
    // SDL holds the device's lock while it calls fill(), so once this returns no fill() is under
    // way with the old state.
    if (output_ != 0) sdlLibrary().SDL_PauseAudioDevice(output_, paused ? 1 : 0);
}

void SDLCALL SoundDevice::fill(void* self, Uint8* stream, int bytes) {
    auto* device = static_cast<SoundDevice*>(self);
    const auto frames = static_cast<std::int64_t>(bytes) /
                        static_cast<std::int64_t>(sizeof(float) * device->sound_.channels);
    device->fill(reinterpret_cast<float*>(stream), frames);
}

void SoundDevice::fill(float* out, std::int64_t frames) {
    const std::int64_t channels = sound_.channels;
    std::int64_t at = position_.load();
    const std::int64_t copied = std::clamp<std::int64_t>(lengthFrames() - at, 0, frames);
    if (copied > 0)
        std::memcpy(out, sound_.samples.get() + at * channels,
                    static_cast<std::size_t>(copied * channels) * sizeof(float));
    std::memset(out + copied * channels, 0,
                static_cast<std::size_t>((frames - copied) * channels) * sizeof(float));
    // A seek made meanwhile wins over the position this block would have reached.
    position_.compare_exchange_strong(at, at + copied);
    if (at + copied >= lengthFrames() && !endReported_.exchange(true)) endNotice_(generation_);
}
