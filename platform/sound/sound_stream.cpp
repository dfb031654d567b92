#include "platform/sound/sound_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/read_descriptor.h"
#include "platform/sound/sndfile_library.h"

namespace kesh {

struct SoundStream::Decoder {
    SndfileHandle file;
};

namespace {

std::string systemError(int error) {
    return std::string("System error : ") + std::strerror(error) + ".";
}

}  // namespace

SoundStream::SoundStream(const std::string& path) {
    const SndfileLibrary& sndfile = sndfileLibrary();
    // Not blocking: a FIFO under the name would otherwise wait for a writer forever; libsndfile
    // then finds no sound in it.
    fd_ = openReadDescriptor(path);
    // The text libsndfile gives when it cannot open a file itself.
    if (fd_ < 0) throw SoundFileError(systemError(errno));
    const std::optional<FileStatus> opened = descriptorStatus(fd_);
    if (!opened) {
        const int error = errno;
        closeDescriptor(fd_);
        throw SoundFileError(systemError(error));
    }
    opened_ = *opened;
    SF_INFO info{};
    std::string error;
    SndfileHandle file =
        openSndfile([&] { return sndfile.sf_open_fd(fd_, SFM_READ, &info, SF_FALSE); }, error);
    if (!file) {
        closeDescriptor(fd_);
        throw SoundFileError(error);
    }
    decoder_ = std::make_unique<Decoder>(Decoder{std::move(file)});
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    claimedFrames_ = info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
}

SoundStream::~SoundStream() {
    decoder_.reset();
    closeDescriptor(fd_);
}

std::int64_t SoundStream::read(float* to, std::int64_t frames) {
    if (ended_ || frames <= 0) return 0;
    const std::int64_t claimed = claimedFrames();
    // Never past what the header claims: the decoded length is the one the header gives, as when
    // the whole sound was decoded at once.
    if (claimed >= 0) frames = std::min(frames, claimed - position_);
    const std::int64_t got =
        frames > 0 ? std::max<sf_count_t>(
                         0, sndfileLibrary().sf_readf_float(decoder_->file.get(), to, frames))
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
    if (!unchangedSinceOpened() ||
        sndfileLibrary().sf_seek(decoder_->file.get(), frame, SEEK_SET) != frame) {
        ended_ = true;
        return false;
    }
    position_ = frame;
    ended_ = false;
    return true;
}

bool SoundStream::unchangedSinceOpened() const {
    // Writes and truncation move the modification time; a rename or an unlink of the name does
    // not, and leaves the opened bytes as they are.
    const std::optional<FileStatus> now = descriptorStatus(fd_);
    return now && now->size == opened_.size && now->modified == opened_.modified;
}

}  // namespace kesh
