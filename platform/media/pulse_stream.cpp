#include "platform/media/pulse_stream.h"

#include <string>
#include <utility>

#include "platform/media/mci_error.h"
#include "platform/media/pulse_library.h"

namespace kesh {

namespace {

// What the server holds, and how much it asks for at a time: each request wakes the stream.
constexpr std::int64_t kHeldMs = 250;
constexpr std::int64_t kRequestMs = 100;

std::uint32_t bytesFor(std::int64_t ms, int sampleRate, std::int64_t frameBytes) {
    return static_cast<std::uint32_t>(sampleRate * ms / 1000 * frameBytes);
}

// Holds the mainloop's lock for a scope.
class MainloopLock {
public:
    MainloopLock(const PulseLibrary& pa, pa_threaded_mainloop* mainloop)
        : pa_(pa), mainloop_(mainloop) {
        pa_.pa_threaded_mainloop_lock(mainloop_);
    }
    ~MainloopLock() { pa_.pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    const PulseLibrary& pa_;
    pa_threaded_mainloop* mainloop_;
};

}  // namespace

PulseStream::PulseStream(int sampleRate, int channels, Source& source)
    : pa_(pulseLibrary()),
      source_(source),
      frameBytes_(static_cast<std::int64_t>(sizeof(float)) * channels),
      sampleRate_(sampleRate) {
    try {
        connect(sampleRate, channels);
    } catch (...) {
        release();
        throw;
    }
}

PulseStream::~PulseStream() { release(); }

void PulseStream::connect(int sampleRate, int channels) {
    mainloop_ = pa_.pa_threaded_mainloop_new();
    if (!mainloop_) throw EMCIDeviceError("Could not start PulseAudio's mainloop");
    context_ = pa_.pa_context_new(pa_.pa_threaded_mainloop_get_api(mainloop_), "Kesh");
    if (!context_) throw EMCIDeviceError("Could not set up a PulseAudio context");
    pa_.pa_context_set_state_callback(context_, &PulseStream::contextChanged, this);
    const auto serverError = [this] {
        return EMCIDeviceError(std::string("PulseAudio: ") +
                               pa_.pa_strerror(pa_.pa_context_errno(context_)));
    };
    // No server of its own started for it: where none runs, SDL's output is used instead.
    if (pa_.pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw serverError();
    MainloopLock locked(pa_, mainloop_);
    if (pa_.pa_threaded_mainloop_start(mainloop_) < 0)
        throw EMCIDeviceError("Could not start PulseAudio's mainloop");
    for (;;) {
        const pa_context_state_t state = pa_.pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) throw serverError();
        pa_.pa_threaded_mainloop_wait(mainloop_);
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(sampleRate),
                              static_cast<std::uint8_t>(channels)};
    // The channels in the order of a WAV file's.
    pa_channel_map map{};
    pa_.pa_channel_map_init_extend(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_WAVEEX);
    stream_ = pa_.pa_stream_new(context_, "Kesh", &spec, &map);
    if (!stream_) throw serverError();
    pa_.pa_stream_set_state_callback(stream_, &PulseStream::streamChanged, this);
    pa_.pa_stream_set_write_callback(stream_, &PulseStream::writable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytesFor(kHeldMs, sampleRate, frameBytes_);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = bytesFor(kRequestMs, sampleRate, frameBytes_);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    stepFrames_ = attributes.minreq / frameBytes_;
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                       PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_.pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        throw serverError();
    for (;;) {
        const pa_stream_state_t state = pa_.pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) throw serverError();
        pa_.pa_threaded_mainloop_wait(mainloop_);
    }
}

void PulseStream::release() {
    if (!mainloop_) return;
    {
        MainloopLock locked(pa_, mainloop_);
        cancelDrain();
        if (stream_) {
            pa_.pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_.pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_.pa_stream_disconnect(stream_);
            pa_.pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_.pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_.pa_context_disconnect(context_);
            pa_.pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // Stopped without its lock held: it joins the mainloop's thread.
    pa_.pa_threaded_mainloop_stop(mainloop_);
    pa_.pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
}

void PulseStream::contextChanged(pa_context* context, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    if (!PA_CONTEXT_IS_GOOD(me->pa_.pa_context_get_state(context))) me->fail();
    me->pa_.pa_threaded_mainloop_signal(me->mainloop_, 0);
}

void PulseStream::streamChanged(pa_stream* stream, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    if (!PA_STREAM_IS_GOOD(me->pa_.pa_stream_get_state(stream))) me->fail();
    me->pa_.pa_threaded_mainloop_signal(me->mainloop_, 0);
}

void PulseStream::fail() {
    // On the mainloop's thread. A stream still being connected fails its connect() instead.
    if (!gone_.exchange(true) && stream_) source_.streamChanged();
}

void PulseStream::writable(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseStream*>(self)->write(bytes);
}

void PulseStream::write(std::size_t bytes) {
    // Under the mainloop's lock, on its thread or on the one that called takeMore().
    if (!playing_ || gone_) return;
    while (bytes >= static_cast<std::size_t>(frameBytes_)) {
        void* data = nullptr;
        std::size_t room = bytes;
        if (pa_.pa_stream_begin_write(stream_, &data, &room) < 0 || !data) return;
        const std::int64_t frames = static_cast<std::int64_t>(room) / frameBytes_;
        const std::int64_t pulled = source_.pull(static_cast<float*>(data), frames);
        if (pulled == 0) {
            pa_.pa_stream_cancel_write(stream_);
        } else {
            pa_.pa_stream_write(stream_, data, static_cast<std::size_t>(pulled * frameBytes_),
                                nullptr, 0, PA_SEEK_RELATIVE);
            written_ += pulled;
            bytes -= static_cast<std::size_t>(pulled * frameBytes_);
        }
        if (pulled < frames) {
            // The source has no more for now (or at all): what the server holds plays even
            // where it is less than it waits for before it starts.
            if (pa_operation* trigger = pa_.pa_stream_trigger(stream_, nullptr, nullptr))
                pa_.pa_operation_unref(trigger);
            return;
        }
    }
}

void PulseStream::takeMore() {
    MainloopLock locked(pa_, mainloop_);
    if (!playing_ || gone_) return;
    write(pa_.pa_stream_writable_size(stream_));
}

void PulseStream::operationDone(pa_stream*, int, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    me->pa_.pa_threaded_mainloop_signal(me->mainloop_, 0);
}

void PulseStream::waitFor(pa_operation* operation) {
    // Under the mainloop's lock; a server that went away ends the operation too.
    if (!operation) return;
    while (pa_.pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !gone_)
        pa_.pa_threaded_mainloop_wait(mainloop_);
    pa_.pa_operation_unref(operation);
}

void PulseStream::start() {
    MainloopLock locked(pa_, mainloop_);
    if (gone_) return;
    playing_ = true;
    // Filled while still corked, so that the server starts on a full buffer.
    write(pa_.pa_stream_writable_size(stream_));
    waitFor(pa_.pa_stream_cork(stream_, 0, &PulseStream::operationDone, this));
}

std::int64_t PulseStream::halt() {
    MainloopLock locked(pa_, mainloop_);
    const bool wasPlaying = std::exchange(playing_, false);
    cancelDrain();
    if (gone_ || !wasPlaying) return 0;
    // Corked, the server takes no more from the stream; flushed, it drops what it held and goes
    // on from where it played; and its timing then says how far that was.
    waitFor(pa_.pa_stream_cork(stream_, 1, &PulseStream::operationDone, this));
    waitFor(pa_.pa_stream_flush(stream_, &PulseStream::operationDone, this));
    waitFor(pa_.pa_stream_update_timing_info(stream_, &PulseStream::operationDone, this));
    const pa_timing_info* timing = gone_ ? nullptr : pa_.pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt) return 0;
    const std::int64_t played = timing->read_index / frameBytes_;
    const std::int64_t dropped = written_ > played ? written_ - played : 0;
    written_ = played;
    return dropped;
}

std::int64_t PulseStream::queuedFrames() const {
    MainloopLock locked(pa_, mainloop_);
    if (gone_ || !stream_) return 0;
    pa_usec_t played = 0;
    if (!pa_.pa_stream_get_timing_info(stream_) || pa_.pa_stream_get_time(stream_, &played) < 0)
        return 0;
    // The time of the frame being played, as the server's timing has it (interpolated between
    // its updates), which counts the frames written from the same start.
    const auto playedFrames =
        static_cast<std::int64_t>(played * static_cast<pa_usec_t>(sampleRate_) / PA_USEC_PER_SEC);
    return written_ > playedFrames ? written_ - playedFrames : 0;
}

bool PulseStream::playedAll() {
    MainloopLock locked(pa_, mainloop_);
    if (gone_ || !playing_) return true;
    if (!drain_) {
        drain_ = pa_.pa_stream_drain(stream_, &PulseStream::drained, this);
        if (!drain_) return true;
    }
    if (pa_.pa_operation_get_state(drain_) == PA_OPERATION_RUNNING) return false;
    cancelDrain();
    return true;
}

void PulseStream::drained(pa_stream*, int, void* self) {
    static_cast<PulseStream*>(self)->source_.streamChanged();
}

void PulseStream::cancelDrain() {
    // Under the mainloop's lock.
    if (!drain_) return;
    if (pa_.pa_operation_get_state(drain_) == PA_OPERATION_RUNNING) pa_.pa_operation_cancel(drain_);
    pa_.pa_operation_unref(std::exchange(drain_, nullptr));
}

void PulseStream::lock() { pa_.pa_threaded_mainloop_lock(mainloop_); }

void PulseStream::unlock() { pa_.pa_threaded_mainloop_unlock(mainloop_); }

}  // namespace kesh
