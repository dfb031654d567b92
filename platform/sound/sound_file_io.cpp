/*
 * Lets libsndfile work on a CheckedFile through callbacks that get the SoundFileIo as their user
 * pointer. Position and size are tracked here, and the first exception is kept, after which reads
 * and writes do nothing. The handle from `open` calls back until it is closed, so the object must
 * outlive it.
 */
#include "platform/sound/sound_file_io.h"

#include <algorithm>

#include "platform/files/checked_file.h"
#include "platform/sound/sndfile_library.h"

namespace kesh {

SoundFileIo::SoundFileIo(CheckedFile& file)
    : file_(&file), size_(static_cast<sf_count_t>(file.size())) {}

SndfileHandle SoundFileIo::open(int mode, SF_INFO& info, std::string& error) {
    // libsndfile copies this table, so it need not outlive the call.
    SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
    SndfileHandle sound = openSndfile(
        [&] { return sndfileLibrary().sf_open_virtual(&io, mode, &info, this); }, error);
    if (failure_) {
        sound.reset();
        rethrowFailure();
    }
    return sound;
}

void SoundFileIo::rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
}

sf_count_t SoundFileIo::length(void* user) { return static_cast<SoundFileIo*>(user)->size_; }

sf_count_t SoundFileIo::seek(sf_count_t offset, int whence, void* user) {
    auto* io = static_cast<SoundFileIo*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? io->position_ : io->size_;
    // A file being written may be positioned past its end, as a file may.
    io->position_ = std::clamp<sf_count_t>(base + offset, 0, SF_COUNT_MAX);
    return io->position_;
}

sf_count_t SoundFileIo::read(void* to, sf_count_t count, void* user) {
    auto* io = static_cast<SoundFileIo*>(user);
    // Nothing is wanted when the position is past the end: size 100 and position 150 give -50,
    // raised to 0.
    const sf_count_t wanted = std::clamp<sf_count_t>(io->size_ - io->position_, 0, count);
    if (wanted == 0 || io->failure_) return 0;
    try {
        const auto offset = static_cast<std::uint64_t>(io->position_);
        const auto bytes = static_cast<std::size_t>(wanted);
        const std::size_t got = io->file_->readAt(offset, to, bytes);
        io->position_ += static_cast<sf_count_t>(got);
        return static_cast<sf_count_t>(got);
    } catch (...) {
        io->failure_ = std::current_exception();
        return 0;
    }
}

sf_count_t SoundFileIo::write(const void* from, sf_count_t count, void* user) {
    auto* io = static_cast<SoundFileIo*>(user);
    if (io->failure_ || count <= 0) return 0;
    try {
        // The seek callback moves only `position_`, so the file itself is positioned before each
        // write.
        io->file_->seek(io->position_);
        io->file_->writeExact(from, static_cast<std::size_t>(count));
        io->position_ += count;
        // Going back to rewrite the first 44 bytes of a 1000-byte file leaves the size at 1000.
        io->size_ = std::max(io->size_, io->position_);
        return count;
    } catch (...) {
        io->failure_ = std::current_exception();
        return 0;
    }
}

sf_count_t SoundFileIo::tell(void* user) { return static_cast<SoundFileIo*>(user)->position_; }

}  // namespace kesh
