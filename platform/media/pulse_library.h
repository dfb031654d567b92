/*
 * Declares a table of pointers to PulseAudio functions, so that callers need the library's header
 * to compile but do not link against it. PulseStream keeps a reference to the table and makes its
 * calls through it.
 */
#pragma once

#include <pulse/pulseaudio.h>

namespace kesh {

// libpulse, loaded when the first output is opened, as SDL is: only the functions the output
// calls, each typed from the library's own declaration.
struct PulseLibrary {
    // The leading :: names the library's global function, not this member of the same name;
    // decltype takes only its type, so no symbol is needed at link time.
    decltype(&::pa_threaded_mainloop_new) pa_threaded_mainloop_new;
    decltype(&::pa_threaded_mainloop_free) pa_threaded_mainloop_free;
    decltype(&::pa_threaded_mainloop_start) pa_threaded_mainloop_start;
    decltype(&::pa_threaded_mainloop_stop) pa_threaded_mainloop_stop;
    decltype(&::pa_threaded_mainloop_lock) pa_threaded_mainloop_lock;
    decltype(&::pa_threaded_mainloop_unlock) pa_threaded_mainloop_unlock;
    // Gives up the lock while it sleeps and takes it again before returning, so callers check
    // their condition again in a loop.
    decltype(&::pa_threaded_mainloop_wait) pa_threaded_mainloop_wait;
    decltype(&::pa_threaded_mainloop_signal) pa_threaded_mainloop_signal;
    decltype(&::pa_threaded_mainloop_get_api) pa_threaded_mainloop_get_api;
    decltype(&::pa_context_new) pa_context_new;
    decltype(&::pa_context_unref) pa_context_unref;
    decltype(&::pa_context_connect) pa_context_connect;
    decltype(&::pa_context_disconnect) pa_context_disconnect;
    decltype(&::pa_context_get_state) pa_context_get_state;
    decltype(&::pa_context_set_state_callback) pa_context_set_state_callback;
    // The context's last error code, which pa_strerror turns into text.
    decltype(&::pa_context_errno) pa_context_errno;
    decltype(&::pa_strerror) pa_strerror;
    decltype(&::pa_stream_new) pa_stream_new;
    decltype(&::pa_stream_unref) pa_stream_unref;
    decltype(&::pa_stream_connect_playback) pa_stream_connect_playback;
    decltype(&::pa_stream_disconnect) pa_stream_disconnect;
    decltype(&::pa_stream_get_state) pa_stream_get_state;
    decltype(&::pa_stream_set_state_callback) pa_stream_set_state_callback;
    decltype(&::pa_stream_set_write_callback) pa_stream_set_write_callback;
    decltype(&::pa_stream_writable_size) pa_stream_writable_size;
    // May grant less room than asked for; the buffer it hands out is then either written or given
    // back with pa_stream_cancel_write.
    decltype(&::pa_stream_begin_write) pa_stream_begin_write;
    decltype(&::pa_stream_cancel_write) pa_stream_cancel_write;
    decltype(&::pa_stream_write) pa_stream_write;
    // Its second argument is 1 to pause and 0 to run.
    decltype(&::pa_stream_cork) pa_stream_cork;
    decltype(&::pa_stream_flush) pa_stream_flush;
    decltype(&::pa_stream_trigger) pa_stream_trigger;
    decltype(&::pa_stream_update_timing_info) pa_stream_update_timing_info;
    decltype(&::pa_stream_get_timing_info) pa_stream_get_timing_info;
    // In microseconds: 500000 at 44100 Hz is frame 22050.
    decltype(&::pa_stream_get_time) pa_stream_get_time;
    decltype(&::pa_operation_get_state) pa_operation_get_state;
    // Each operation returned by a stream call is owned by the caller and needs one unref, even
    // after a cancel.
    decltype(&::pa_operation_unref) pa_operation_unref;
    decltype(&::pa_operation_cancel) pa_operation_cancel;
    decltype(&::pa_stream_drain) pa_stream_drain;
    decltype(&::pa_channel_map_init_extend) pa_channel_map_init_extend;
};

// Loads it on the first call. Throws LibraryLoadError when the library or one of its functions
// is missing; the next call tries again.
const PulseLibrary& pulseLibrary();

}  // namespace kesh
