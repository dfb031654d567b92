#pragma once

#include <cstdint>
#include <memory>

namespace kesh {

// One open output of one format (frame rate and channel count, 32-bit float samples) that takes
// its frames from a source as it plays them. The sound device opens it, starts and halts it,
// and keeps the source off it while it swaps its sound. Made by openAudioStream().
class AudioStream {
public:
    // The frames' side, called on the stream's own thread (or on whichever thread holds the
    // stream's lock): no file, no allocation, no lock of the caller's.
    class Source {
    public:
        // Copies up to `frames` frames into `out` and returns how many; fewer when it has no
        // more for now.
        virtual std::int64_t pull(float* out, std::int64_t frames) = 0;
        // The stream has news: it found its output gone (only streams that tellWhenGone()), or
        // it has played all it took.
        virtual void streamChanged() = 0;

    protected:
        ~Source() = default;
    };

    virtual ~AudioStream() = default;

    // Starts taking frames from the source.
    virtual void start() = 0;
    // Takes no more frames from the source and falls silent; returns how many frames it had
    // taken that were never played (dropped from its buffer), so that the source can go back
    // by as many. Once this returns, no pull() is under way.
    virtual std::int64_t halt() = 0;
    // Frames taken from the source that have not been played yet, as far as the stream knows.
    virtual std::int64_t queuedFrames() const = 0;
    // Whether all the frames taken have been played, once the source has no more; asked again
    // until it is (a stream that answers false tells streamChanged() when it is).
    virtual bool playedAll() = 0;
    // Takes what the source has now where the stream would otherwise wait to be asked again.
    virtual void takeMore() = 0;

    // Keeps pull() off while held.
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // Whether the output went away (a device unplugged, the sound server gone).
    virtual bool gone() const = 0;
    // Whether the stream calls Source::streamGone() itself; else gone() has to be looked at.
    virtual bool tellsWhenGone() const = 0;
    // The frames the stream takes in one step.
    virtual std::int64_t stepFrames() const = 0;
};

// Opens the default output: through the PulseAudio (or PipeWire's) server when one answers and
// SDL_AUDIODRIVER names no other driver, else through SDL's output. Throws EMCIDeviceError with
// the output's text.
std::unique_ptr<AudioStream> openAudioStream(int sampleRate, int channels,
                                             AudioStream::Source& source);

}  // namespace kesh
