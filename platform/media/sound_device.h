#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/media/buffered_sound.h"
#include "platform/media/device_mode.h"
#include "platform/media/sdl_audio.h"
#include "platform/media/sound_output.h"

namespace kesh {

// The audio device layer's wave device: one sound at a time, played through SDL's audio output
// as it is read from its file (see BufferedSound). Used from one thread, the owner's. Two more
// take part: SDL's audio thread, which only copies decoded frames out of the sound's ring, and
// the device's feeder thread, which refills the ring from the file and delivers the end notice.
//
// The output stays open from one sound to the next of the same rate and channel count, so that
// changing the sound never waits for the output to drain; one of another format reopens it.
//
// The output can go away while it is open (a device unplugged, the sound server stopped or
// restarted). The feeder looks at it while a sound plays or is paused; a sound whose output
// went away ends there as at its end, with its end notice and its position kept. The next
// play or resume opens the default output again.
class SoundDevice : public SoundOutput {
public:
    // The end notice is called on the feeder thread.
    explicit SoundDevice(EndNotice endNotice);
    ~SoundDevice() override;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Reads the header and the first block before it returns.
    void open(const std::string& path) override;
    // The output stays open, paused. No end notice of the sound is delivered after this returns.
    void close() override;

    void play() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void seek(std::int64_t frame) override;

    DeviceMode mode() const override { return mode_.load(); }
    std::int64_t positionFrames() const override;
    std::int64_t lengthFrames() const override;
    int sampleRate() const override;

    bool soundEnded(unsigned generation) override;
    bool outputLost() const override { return outputLost_.load(); }

private:
    // SDL's callback, kept with SDL's types in the .cpp file.
    friend struct SdlOutputCallback;
    void fill(float* out, std::int64_t frames);
    void openOutput(int sampleRate, int channels);
    void openDevice(int sampleRate, int channels);
    void closeOutput();
    void closeDevice();
    bool outputGone() const;
    void reopenOutput();
    bool watchOutput();
    void waitForWakeup(unsigned seen, bool watching);
    void pauseOutput(bool paused);
    void feed();
    void wakeFeeder();

    EndNotice endNotice_;
    std::optional<SdlAudioSubsystem> audio_;
    std::uint32_t output_ = 0;  // SDL_AudioDeviceID; 0 while no output is open
    int outputRate_ = 0;
    int outputChannels_ = 0;
    std::int64_t blockFrames_ = 0;
    // The open sound's ring, made with the output for its format and used by each sound on it.
    std::unique_ptr<SampleRing> ring_;

    // Replaced only by the owner's thread, holding soundLock_ (which keeps the feeder off it) and
    // the output's lock (which keeps SDL's thread off it). output_ is replaced under soundLock_.
    std::unique_ptr<BufferedSound> sound_;
    std::mutex soundLock_;
    std::atomic<DeviceMode> mode_{DeviceMode::NotOpen};  // set by the owner, read by the feeder
    std::atomic<bool> outputLost_{false};  // the feeder found the output gone; set until reopened

    std::atomic<unsigned> generation_{0};
    std::atomic<bool> endReported_{false};      // the end of this playback was seen by SDL's thread
    std::atomic<bool> endPending_{false};       // ... and its notice is still to be delivered
    std::atomic<unsigned> endedGeneration_{0};  // the generation that notice carries
    std::atomic<unsigned> wakeups_{0};          // the feeder waits for this to move
    std::atomic<bool> quitting_{false};
    std::thread feeder_;
};

}  // namespace kesh
