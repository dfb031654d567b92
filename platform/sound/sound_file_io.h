#pragma once

#include <sndfile.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/sound/sndfile_library.h"

namespace kesh {

class CheckedFile;

// libsndfile's virtual I/O over a file of the checked runtime, read and written, for a sound
// being written (sounds in a pack are read through SoundBytesView). libsndfile is C: an exception
// must not pass through it, so a failed step is kept (it reads as the end, or as a short write)
// and thrown again by rethrowFailure() once libsndfile has let go.
class SoundFileIo {
public:
    explicit SoundFileIo(CheckedFile& file);
    SoundFileIo(const SoundFileIo&) = delete;
    SoundFileIo& operator=(const SoundFileIo&) = delete;

    // Opens the bytes with libsndfile in `mode` (SFM_READ, SFM_WRITE); null with libsndfile's
    // reason in `error` when it cannot, after rethrowing what a step threw.
    SndfileHandle open(int mode, SF_INFO& info, std::string& error);

    // Throws what a step threw, if one did.
    void rethrowFailure() const;

    // How many bytes the file holds now, with what has been written.
    std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(size_); }

private:
    static sf_count_t length(void* user);
    static sf_count_t seek(sf_count_t offset, int whence, void* user);
    static sf_count_t read(void* to, sf_count_t count, void* user);
    static sf_count_t write(const void* from, sf_count_t count, void* user);
    static sf_count_t tell(void* user);

    CheckedFile* file_;
    sf_count_t size_ = 0;
    sf_count_t position_ = 0;
    std::exception_ptr failure_;
};

}  // namespace kesh
