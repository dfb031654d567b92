#include "platform/sound/sound_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sound/sndfile_library.h"

namespace kesh {

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

SoundStream::SoundStream(const std::string& path) {
    const SndfileLibrary& sndfile = sndfileLibrary();
    // Not blocking: a FIFO under the name would otherwise wait for a writer forever; libsndfile
    // then finds no sound in it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The text libsndfile gives when it cannot open a file itself.
    if (fd_ < 0) throw SoundFileError(std::string("System error : ") + std::strerror(errno) + ".");
    if (::fstat(fd_, &opened_) != 0) {
        const int error = errno;
        ::close(fd_);
        throw SoundFileError(std::string("System error : ") + std::strerror(error) + ".");
    }
    std::string error;
    file_ = openSndfile([&] { return sndfile.sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE); }, error)
                .release();
    if (!file_) {
        ::close(fd_);
        throw SoundFileError(error);
    }
}

SoundStream::~SoundStream() {
    sndfileLibrary().sf_close(file_);
    ::close(fd_);
}

std::int64_t SoundStream::claimedFrames() const {
    return info_.frames >= 0 && info_.frames < SF_COUNT_MAX ? info_.frames : -1;
}

std::int64_t SoundStream::read(float* to, std::int64_t frames) {
    if (ended_ || frames <= 0) return 0;
    const std::int64_t claimed = claimedFrames();
    // Never past what the header claims: the decoded length is the one the header gives, as when
    // the whole sound was decoded at once.
    if (claimed >= 0) frames = std::min(frames, claimed - position_);
    const std::int64_t got =
        frames > 0 ? std::max<sf_count_t>(0, sndfileLibrary().sf_readf_float(file_, to, frames))
                   : 0;
    // Checked after the read: a change before it or during it throws the whole block away.
    if (!unchangedSinceOpened()) {
        ended_ = true;
        return 0;
    }
    position_ += got;
    if (got == 0 || got < frames) ended_ = true;
    return got;
}

bool SoundStream::seek(std::int64_t frame) {
    if (!unchangedSinceOpened() || sndfileLibrary().sf_seek(file_, frame, SEEK_SET) != frame) {
        ended_ = true;
        return false;
    }
    position_ = frame;
    ended_ = false;
    return true;
}

bool SoundStream::unchangedSinceOpened() const {
    struct stat now {};
    // Writes and truncation move the modification time; a rename or an unlink of the name does
    // not, and leaves the opened bytes as they are.
    return ::fstat(fd_, &now) == 0 && now.st_size == opened_.st_size &&
           sameTime(now.st_mtim, opened_.st_mtim);
}

}  // namespace kesh
