#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/audio_stream.h"
#include "platform/media/buffered_sound.h"
#include "platform/media/device_mode.h"
#include "platform/media/sample_ring.h"
#include "platform/media/sound_output.h"

namespace kesh {

// The audio device layer's wave device: one sound at a time, played through the system's audio
// output as it is read from its file (see BufferedSound). Used from one thread, the owner's.
// Two more take part: the output's thread, which only copies decoded frames out of the sound's
// ring, and the device's feeder thread, which refills the ring from the file, delivers the end
// notice and lets go of an output nobody plays on.
//
// The output stays open from one sound to the next of the same rate and channel count, so that
// changing the sound never waits for the output to drain; one of another format reopens it.
// Once no sound has played on it for a second (paused, stopped or closed), the feeder lets it
// go, so that an idle player wakes nobody; the next play or resume opens it again.
//
// The output can go away while it is open (a device unplugged, the sound server stopped or
// restarted). The feeder hears of it, or looks, while a sound plays or is paused; a sound whose
// output went away ends there as at its end, with its end notice and its position kept. The
// next play or resume opens the default output again.
//
// The position is the frame being heard: an output that holds frames it has not played yet
// (the sound server's buffer) counts them out, and one that drops them when halted makes the
// sound go back by as many, so that what is played after a pause, a stop or a seek follows,
// sample for sample, what was played before it.
class SoundDevice : public SoundOutput, private AudioStream::Source {
public:
    // The end notice is called on the feeder thread.
    explicit SoundDevice(EndNotice endNotice);
    ~SoundDevice() override;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Reads the header and the first block before it returns.
    void open(const std::string& path) override;
    // The output stays open, halted. No end notice of the sound is delivered after this returns.
    void close() override;

    void play() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void seek(std::int64_t frame) override;
    void setVolume(float volume) override { volume_ = volume; }

    DeviceMode mode() const override { return mode_.load(); }
    std::int64_t positionFrames() const override;
    std::int64_t lengthFrames() const override;
    int sampleRate() const override;

    bool soundEnded(unsigned generation) override;
    bool outputLost() const override { return outputLost_.load(); }

private:
    // The output's side (AudioStream::Source).
    std::int64_t pull(float* out, std::int64_t frames) override;
    void streamChanged() override;

    void openOutput(int sampleRate, int channels);
    void openStream();
    void closeStream();
    bool usableStream();
    void startOutput();
    void startPlayback();
    void haltOutput();
    void restartAt(std::int64_t frame);
    void becameIdle();
    bool watchOutput();
    bool releaseIdleOutput();
    void feed();
    void wakeFeeder();

    EndNotice endNotice_;
    int outputRate_ = 0;
    int outputChannels_ = 0;
    std::int64_t blockFrames_ = 0;
    // The open sound's ring, made with the output for its format and used by each sound on it.
    std::unique_ptr<SampleRing> ring_;
    // The output; replaced under soundLock_ (the feeder lets it go there too). Null while no
    // output is open.
    std::unique_ptr<AudioStream> stream_;

    // Replaced only by the owner's thread, holding soundLock_ (which keeps the feeder off it) and
    // the output's lock (which keeps the output's thread off it).
    std::unique_ptr<BufferedSound> sound_;
    std::mutex soundLock_;
    std::atomic<DeviceMode> mode_{DeviceMode::NotOpen};  // set by the owner, read by the feeder
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> outputLost_{false};  // the feeder found the output gone; set until reopened
    // When the output last stopped playing, in the steady clock's nanoseconds; -1 while it plays.
    std::atomic<std::int64_t> idleSince_{-1};

    std::atomic<unsigned> generation_{0};
    std::atomic<bool> endReported_{false};      // the end of this playback was seen by the output
    std::atomic<bool> endPending_{false};       // ... and its notice is still to be delivered
    std::atomic<unsigned> endedGeneration_{0};  // the generation that notice carries
    std::atomic<unsigned> wakeups_{0};          // the feeder waits for this to move
    std::atomic<bool> quitting_{false};
    std::thread feeder_;
};

}  // namespace kesh
