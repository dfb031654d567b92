#include "sound_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "device_type.h"
#include "mci_error.h"
#include "playable_format.h"
#include "sdl_library.h"
#include "sndfile_library.h"

namespace {

// The output's buffer holds about 10 ms, and never more than about 16 ms: pause and stop are
// heard at once, and closing the output, which waits for the buffer being played, is quick also
// for a sound of few frames a second.
Uint16 bufferFramesFor(int sampleRate) {
    Uint16 frames = 16;
    while (frames < sampleRate / 100 && frames < 8192) frames *= 2;
    return frames;
}

// The file is decoded in blocks of about 50 ms and at least two output buffers: one block is
// enough to start on, and a ring of four, kept three to four blocks full, lets the feeder fall
// behind by more than a block without the output running dry.
constexpr std::int64_t kBlocksInRing = 4;

std::int64_t blockFramesFor(int sampleRate, Uint16 bufferFrames) {
    std::int64_t frames = 2 * std::int64_t{bufferFrames};
    while (frames < sampleRate / 20 && frames < 16384) frames *= 2;
    return frames;
}

}  // namespace

SoundDevice::SoundDevice(EndNotice endNotice) : endNotice_(std::move(endNotice)) {}

SoundDevice::~SoundDevice() {
    close();
    if (feeder_.joinable()) {
        quitting_ = true;
        wakeFeeder();
        feeder_.join();
    }
    closeOutput();
}

void SoundDevice::open(const std::string& path) {
    close();
    requireDeviceForFile(path);
    std::unique_ptr<SoundStream> stream;
    try {
        stream = std::make_unique<SoundStream>(path);
    } catch (const SoundFileError& error) {
        throw EMCIDeviceError(error.what());
    } catch (const LibraryLoadError& error) {
        throw EMCIDeviceError(error.what());
    }
    if (!audio_) audio_.emplace();
    if (const std::string reason = unplayableFormatReason(stream->sampleRate(), stream->channels());
        !reason.empty())
        throw EMCIDeviceError(reason);
    if (output_ == 0 || outputRate_ != stream->sampleRate() ||
        outputChannels_ != stream->channels())
        openOutput(stream->sampleRate(), stream->channels());

    // Before the sound is in place: a sound without its feeder would stall after a block.
    if (!feeder_.joinable()) feeder_ = std::thread([this] { feed(); });
    auto sound = std::make_unique<BufferedSound>(std::move(stream), *ring_, blockFrames_);
    {
        const std::lock_guard feederOff(soundLock_);
        sdlLibrary().SDL_LockAudioDevice(output_);
        sound_ = std::move(sound);
        sdlLibrary().SDL_UnlockAudioDevice(output_);
    }
    ++generation_;
    mode_ = DeviceMode::Stopped;
    // The feeder is woken by the output once it takes from the ring: the first block lasts
    // many output buffers, and waking a thread is the dearest step of an open.
}

void SoundDevice::close() {
    if (!sound_) return;
    pauseOutput(true);
    std::unique_ptr<BufferedSound> old;
    {
        const std::lock_guard feederOff(soundLock_);
        sdlLibrary().SDL_LockAudioDevice(output_);
        old = std::move(sound_);
        sdlLibrary().SDL_UnlockAudioDevice(output_);
        endPending_ = false;
    }
    ++generation_;
    mode_ = DeviceMode::NotOpen;
    // The file is closed here, before this returns.
    old.reset();
}

void SoundDevice::openOutput(int sampleRate, int channels) {
    closeOutput();
    // Set before SDL's thread starts, which reads the channel count.
    outputRate_ = sampleRate;
    outputChannels_ = channels;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = bufferFramesFor(sampleRate);
    wanted.callback = &SoundDevice::fill;
    wanted.userdata = this;
    // SDL converts to whatever the output takes, so the callback always gets the sound's format.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID output =
        sdlLibrary().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output == 0) {
        closeOutput();
        throw EMCIDeviceError(sdlLibrary().SDL_GetError());
    }
    output_ = output;
    blockFrames_ = blockFramesFor(sampleRate, wanted.samples);
    ring_ = std::make_unique<SampleRing>(channels, blockFrames_ * kBlocksInRing);
}

void SoundDevice::closeOutput() {
    // Waits for SDL's thread to finish the buffer it is playing: the one slow step, which is why
    // the output is kept open while the format stays the same.
    if (output_ != 0) sdlLibrary().SDL_CloseAudioDevice(std::exchange(output_, 0));
    ring_.reset();
    outputRate_ = 0;
    outputChannels_ = 0;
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
    // The end may have been reached just before the pause, its notice then dropped as the sound
    // was paused: the playback resumed here reports its end anew.
    ++generation_;
    endReported_ = false;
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
    const std::int64_t to = std::clamp<std::int64_t>(frame, 0, lengthFrames());
    {
        const std::lock_guard feederOff(soundLock_);
        sdlLibrary().SDL_LockAudioDevice(output_);
        sound_->restartAt(to);
        sdlLibrary().SDL_UnlockAudioDevice(output_);
    }
}

bool SoundDevice::soundEnded(unsigned generation) {
    if (generation != generation_ || mode_ != DeviceMode::Playing) return false;
    pauseOutput(true);
    mode_ = DeviceMode::Stopped;
    return true;
}

std::int64_t SoundDevice::positionFrames() const { return sound_ ? sound_->position() : 0; }

std::int64_t SoundDevice::lengthFrames() const { return sound_ ? sound_->length() : 0; }

std::int64_t SoundDevice::positionMs() const { return toMs(positionFrames()); }

std::int64_t SoundDevice::lengthMs() const { return toMs(lengthFrames()); }

std::int64_t SoundDevice::toMs(std::int64_t frames) const {
    const std::int64_t rate = sound_ ? sound_->sampleRate() : 0;
    if (rate <= 0) return 0;
    // In two steps, so that the length of a sound that claims to be endless does not overflow.
    return frames / rate * 1000 + frames % rate * 1000 / rate;
}

void SoundDevice::pauseOutput(bool paused) {
    // SDL holds the output's lock while it calls fill(), so once this returns no fill() is under
    // way with the old state.
    if (output_ != 0) sdlLibrary().SDL_PauseAudioDevice(output_, paused ? 1 : 0);
}

void SoundDevice::wakeFeeder() {
    wakeups_.fetch_add(1);
    wakeups_.notify_one();
}

void SoundDevice::feed() {
    while (!quitting_) {
        const unsigned seen = wakeups_.load();
        {
            const std::lock_guard owner(soundLock_);
            if (endPending_.exchange(false)) endNotice_(endedGeneration_);
        }
        // A block at a time, so that the owner's thread never waits longer than one block.
        for (;;) {
            const std::lock_guard owner(soundLock_);
            if (!sound_ || !sound_->refill()) break;
        }
        wakeups_.wait(seen);
    }
}

void SDLCALL SoundDevice::fill(void* self, Uint8* stream, int bytes) {
    auto* device = static_cast<SoundDevice*>(self);
    const auto frames = static_cast<std::int64_t>(bytes) /
                        static_cast<std::int64_t>(sizeof(float) * device->outputChannels_);
    device->fill(reinterpret_cast<float*>(stream), frames);
}

void SoundDevice::fill(float* out, std::int64_t frames) {
    // On SDL's thread, under the output's lock: no file, no allocation, no lock of our own.
    const std::int64_t played = sound_ ? sound_->play(out, frames) : 0;
    std::memset(out + played * outputChannels_, 0,
                static_cast<std::size_t>((frames - played) * outputChannels_) * sizeof(float));
    if (!sound_) return;
    if (sound_->playedToEnd()) {
        if (!endReported_.exchange(true)) {
            endedGeneration_ = generation_.load();
            endPending_ = true;
            wakeFeeder();
        }
    } else if (sound_->wantsRefill()) {
        wakeFeeder();
    }
}
