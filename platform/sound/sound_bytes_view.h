#pragma once

#include <sndfile.h>

#include <exception>
#include <memory>

#include "platform/sound/sndfile_library.h"
#include "platform/sound/sound_probe.h"

namespace kesh {

// libsndfile's virtual I/O over a sound's bytes, read only, through `read`. libsndfile is C: an
// exception must not pass through it, so a failed read is kept in `failure` and reads as the end
// of the sound.
struct SoundBytesView {
    const SoundBytesReader& read;
    sf_count_t size;
    sf_count_t position = 0;
    std::exception_ptr failure;
};

// Opens the sound `view` reads for decoding; null, with libsndfile's text in `error`, when it is
// no sound libsndfile decodes. Throws LibraryLoadError when libsndfile cannot be loaded, and
// what the view's reader threw while libsndfile read the header.
SndfileHandle openSoundBytes(SoundBytesView& view, SF_INFO& info, std::string& error);

}  // namespace kesh
