#pragma once

#include <sndfile.h>

#include <memory>

#include "shared_library.h"

// libsndfile, and the libraries it brings with it (FLAC, Ogg, Vorbis, Opus, MP3), are loaded
// when the first sound is read rather than when a program starts: the window comes up without
// them, and most of a session is spent in the list. Only the functions used are looked up.
struct SndfileLibrary {
    SNDFILE* (*sf_open)(const char* path, int mode, SF_INFO* sfinfo);
    SNDFILE* (*sf_open_fd)(int fd, int mode, SF_INFO* sfinfo, int close_desc);
    SNDFILE* (*sf_open_virtual)(SF_VIRTUAL_IO* sfvirtual, int mode, SF_INFO* sfinfo,
                                void* user_data);
    int (*sf_close)(SNDFILE* sndfile);
    sf_count_t (*sf_readf_float)(SNDFILE* sndfile, float* ptr, sf_count_t frames);
    sf_count_t (*sf_seek)(SNDFILE* sndfile, sf_count_t frames, int whence);
    int (*sf_error)(SNDFILE* sndfile);
    const char* (*sf_strerror)(SNDFILE* sndfile);
    int (*sf_command)(SNDFILE* sndfile, int command, void* data, int datasize);
    // What kesh-pack's conversions read and write with.
    sf_count_t (*sf_readf_double)(SNDFILE* sndfile, double* ptr, sf_count_t frames);
    sf_count_t (*sf_writef_double)(SNDFILE* sndfile, const double* ptr, sf_count_t frames);
    int (*sf_format_check)(const SF_INFO* info);
};

// Loads the library on the first call; a failed load throws LibraryLoadError and is tried again
// on the next call.
const SndfileLibrary& sndfileLibrary();

// A sound libsndfile has open, closed through the loaded library.
struct SndfileCloser {
    void operator()(SNDFILE* file) const;
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;
