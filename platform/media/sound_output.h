#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/media/device_mode.h"

namespace kesh {

// One sound at a time on an audio output, as the player engine drives it: opened from a file,
// played, paused, resumed, stopped and moved, and ended by the output when it has played the
// sound or lost its way to the speakers. The engine calls it from one thread, its own.
class SoundOutput {
public:
    // Called on a thread of the output's own when a playback has ended (the sound played to its
    // end, or the output went away). It must only hand the generation over to the engine's
    // thread, which then calls soundEnded() with it.
    using EndNotice = std::function<void(unsigned generation)>;

    virtual ~SoundOutput() = default;

    // Closes any open sound, then opens `path`, stopped at its start. Throws EMCIDeviceError.
    virtual void open(const std::string& path) = 0;
    // Stops and releases the sound and its file. No end notice of the sound counts after this.
    virtual void close() = 0;

    virtual void play() = 0;  // from the current position; returns at once
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;  // keeps the position
    virtual void seek(std::int64_t frame) = 0;
    // The level the sound is played at, 0 to 1; at 1 the samples are played as they are.
    virtual void setVolume(float volume) = 0;

    virtual DeviceMode mode() const = 0;
    virtual std::int64_t positionFrames() const = 0;
    virtual std::int64_t lengthFrames() const = 0;
    // Frames a second of the open sound; 0 while none is open.
    virtual int sampleRate() const = 0;

    // The notice of `generation` arrived. True when it is the current playback's, which is then
    // over; false for a notice that playback restarted or another sound overtook.
    virtual bool soundEnded(unsigned generation) = 0;
    // Whether the output went away under the open sound (and has not been opened again).
    virtual bool outputLost() const = 0;
};

}  // namespace kesh
