#pragma once

#include <atomic>
#include <cstdint>

#include "platform/media/audio_stream.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace kesh {

struct PulseLibrary;

// A playback stream on the PulseAudio (or PipeWire's) server, on a mainloop thread of its own.
// The server holds a quarter of a second of the sound and asks for a tenth at a time, so that
// the stream wakes about ten times a second; halt() corks it and drops what the server still
// holds, so that it is silent at once, and says how much it dropped.
class PulseStream : public AudioStream {
public:
    // Throws EMCIDeviceError with the server's text, or LibraryLoadError.
    PulseStream(int sampleRate, int channels, Source& source);
    ~PulseStream() override;
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    void start() override;
    std::int64_t halt() override;
    std::int64_t queuedFrames() const override;
    bool playedAll() override;
    void takeMore() override;
    void lock() override;
    void unlock() override;
    bool gone() const override { return gone_.load(); }
    bool tellsWhenGone() const override { return true; }
    std::int64_t stepFrames() const override { return stepFrames_; }

private:
    static void contextChanged(pa_context* context, void* self);
    static void streamChanged(pa_stream* stream, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);
    static void operationDone(pa_stream* stream, int success, void* self);
    static void drained(pa_stream* stream, int success, void* self);

    void connect(int sampleRate, int channels);
    void release();
    void write(std::size_t bytes);
    void waitFor(pa_operation* operation);
    void fail();
    void cancelDrain();

    const PulseLibrary& pa_;
    Source& source_;
    const std::int64_t frameBytes_;
    const int sampleRate_;
    std::int64_t stepFrames_ = 0;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Under the mainloop's lock: frames written since the stream began (after a halt, as far as
    // the server played), and whether the source is taken from.
    std::int64_t written_ = 0;
    bool playing_ = false;
    pa_operation* drain_ = nullptr;  // the server plays what it holds to its end
    std::atomic<bool> gone_{false};
};

}  // namespace kesh
