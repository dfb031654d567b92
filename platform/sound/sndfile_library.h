#pragma once

#include <sndfile.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/sound/shared_library.h"

namespace kesh {

// libsndfile, and the libraries it brings with it (FLAC, Ogg, Vorbis, Opus, MP3), are loaded
// when the first sound is read rather than when a program starts: the window comes up without
// them, and most of a session is spent in the list. Only the functions used are looked up, each
// typed from libsndfile's own declaration.
struct SndfileLibrary {
    decltype(&::sf_open) sf_open;
    decltype(&::sf_open_fd) sf_open_fd;
    decltype(&::sf_open_virtual) sf_open_virtual;
    decltype(&::sf_close) sf_close;
    decltype(&::sf_readf_short) sf_readf_short;
    decltype(&::sf_readf_int) sf_readf_int;
    decltype(&::sf_readf_float) sf_readf_float;
    decltype(&::sf_seek) sf_seek;
    decltype(&::sf_error) sf_error;
    decltype(&::sf_strerror) sf_strerror;
    decltype(&::sf_command) sf_command;
    // What kesh-pack's conversions read and write with.
    decltype(&::sf_readf_double) sf_readf_double;
    decltype(&::sf_writef_double) sf_writef_double;
    decltype(&::sf_format_check) sf_format_check;
};

// Loads the library on the first call; a failed load throws LibraryLoadError and is tried again
// on the next call.
const SndfileLibrary& sndfileLibrary();

// A sound libsndfile has open, closed through the loaded library.
struct SndfileCloser {
    void operator()(SNDFILE* file) const;
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Runs `open` (one of libsndfile's opens) and gives the sound it opened, or null with libsndfile's
// reason for this open in `error`. libsndfile keeps the reason of a failed open in one place for
// the whole process, which every open resets, so opens on any thread take turns with the reading
// of it: the reason read is always that of its own open.
SndfileHandle openSndfile(const std::function<SNDFILE*()>& open, std::string& error);

}  // namespace kesh
