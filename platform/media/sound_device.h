#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "decoded_sound.h"
#include "device_mode.h"
#include "sdl_audio.h"

// The audio device layer's wave device: one sound at a time, decoded when it is opened and played
// through SDL's audio output. Used from one thread; SDL's own audio thread only reads the sound
// and advances the position, and reports the end of the sound through the notice.
class SoundDevice {
public:
    // Called on SDL's audio thread when playback reaches the end of the sound. It must only hand
    // the generation over to the owner's thread, which then calls soundEnded() with it.
    using EndNotice = std::function<void(unsigned generation)>;

    explicit SoundDevice(EndNotice endNotice);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Closes any open sound, then opens `path`, stopped at its start. Throws EMCIDeviceError.
    void open(const std::string& path);
    // Stops and releases the sound; returns when the audio thread has let go of it.
    void close();

    void play();  // from the current position; returns at once
    void pause();
    void resume();
    void stop();  // keeps the position
    void seek(std::int64_t frame);

    DeviceMode mode() const { return mode_; }
    std::int64_t positionFrames() const { return position_.load(); }
    std::int64_t lengthFrames() const;
    std::int64_t positionMs() const;
    std::int64_t lengthMs() const;

    // The notice of `generation` arrived: playback that has not been restarted since is over.
    void soundEnded(unsigned generation);

private:
    static void SDLCALL fill(void* self, Uint8* stream, int bytes);
    void fill(float* out, std::int64_t frames);
    void pauseOutput(bool paused);
    std::int64_t toMs(std::int64_t frames) const;

    EndNotice endNotice_;
    std::optional<SdlAudioSubsystem> audio_;
    SDL_AudioDeviceID output_ = 0;
    DecodedSound sound_;
    DeviceMode mode_ = DeviceMode::NotOpen;
    std::atomic<std::int64_t> position_{0};
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> endReported_{false};
};
