/*
 * Looks up the PulseAudio functions by name at run time and keeps them in one table shared by the
 * whole process. The first call to pulseLibrary() fills the table, and PulseStream then makes its
 * calls through it.
 */
#include "platform/media/pulse_library.h"

#include "platform/sound/shared_library.h"

namespace kesh {

namespace {

PulseLibrary loadPulse() {
    // The pointers outlive this local object, so they are good only while the library stays loaded
    // after it is destroyed.
    const SharedLibrary pulse("libpulse.so.0");
    // The braces start each pointer as null; a member added to the struct without a line below
    // would stay null and crash when called.
    PulseLibrary library{};
// One token gives both the looked-up name and the member, so the two cannot differ:
// KESH_RESOLVE(pa_strerror) becomes pulse.resolve("pa_strerror", library.pa_strerror).
#define KESH_RESOLVE(name) pulse.resolve(#name, library.name)
    KESH_RESOLVE(pa_threaded_mainloop_new);
    KESH_RESOLVE(pa_threaded_mainloop_free);
    KESH_RESOLVE(pa_threaded_mainloop_start);
    KESH_RESOLVE(pa_threaded_mainloop_stop);
    KESH_RESOLVE(pa_threaded_mainloop_lock);
    KESH_RESOLVE(pa_threaded_mainloop_unlock);
    KESH_RESOLVE(pa_threaded_mainloop_wait);
    KESH_RESOLVE(pa_threaded_mainloop_signal);
    KESH_RESOLVE(pa_threaded_mainloop_get_api);
    KESH_RESOLVE(pa_context_new);
    KESH_RESOLVE(pa_context_unref);
    KESH_RESOLVE(pa_context_connect);
    KESH_RESOLVE(pa_context_disconnect);
    KESH_RESOLVE(pa_context_get_state);
    KESH_RESOLVE(pa_context_set_state_callback);
    KESH_RESOLVE(pa_context_errno);
    KESH_RESOLVE(pa_strerror);
    KESH_RESOLVE(pa_stream_new);
    KESH_RESOLVE(pa_stream_unref);
    KESH_RESOLVE(pa_stream_connect_playback);
    KESH_RESOLVE(pa_stream_disconnect);
    KESH_RESOLVE(pa_stream_get_state);
    KESH_RESOLVE(pa_stream_set_state_callback);
    KESH_RESOLVE(pa_stream_set_write_callback);
    KESH_RESOLVE(pa_stream_writable_size);
    KESH_RESOLVE(pa_stream_begin_write);
    KESH_RESOLVE(pa_stream_cancel_write);
    KESH_RESOLVE(pa_stream_write);
    KESH_RESOLVE(pa_stream_cork);
    KESH_RESOLVE(pa_stream_flush);
    KESH_RESOLVE(pa_stream_trigger);
    KESH_RESOLVE(pa_stream_update_timing_info);
    KESH_RESOLVE(pa_stream_get_timing_info);
    KESH_RESOLVE(pa_stream_get_time);
    KESH_RESOLVE(pa_operation_get_state);
    KESH_RESOLVE(pa_operation_unref);
    KESH_RESOLVE(pa_operation_cancel);
    KESH_RESOLVE(pa_stream_drain);
    KESH_RESOLVE(pa_channel_map_init_extend);
#undef KESH_RESOLVE
    return library;
}

}  // namespace

const PulseLibrary& pulseLibrary() {
    // Threads that arrive during the first load wait for it; a load that throws leaves the table
    // unset.
    static const PulseLibrary library = loadPulse();
    return library;
}

}  // namespace kesh
