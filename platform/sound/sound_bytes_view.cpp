/*
 * Lets libsndfile decode a sound through a reader function instead of a file. The callbacks
 * receive the view as their user pointer: seeking only moves its position, and reading calls the
 * reader there and advances by what it got. The handle keeps using the view after the open, so the
 * view must outlive it.
 */
#include "platform/sound/sound_bytes_view.h"

#include <algorithm>

#include "platform/sound/sndfile_library.h"

namespace kesh {

namespace {

sf_count_t viewLength(void* user) { return static_cast<SoundBytesView*>(user)->size; }

sf_count_t viewSeek(sf_count_t offset, int whence, void* user) {
    auto* view = static_cast<SoundBytesView*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? view->position
                                                 : view->size;
    view->position = std::clamp<sf_count_t>(base + offset, 0, view->size);
    return view->position;
}

sf_count_t viewRead(void* to, sf_count_t count, void* user) {
    auto* view = static_cast<SoundBytesView*>(user);
    // Never past the end: with 100 bytes, position 90 and a count of 4096, 10 are wanted.
    const sf_count_t wanted = std::clamp<sf_count_t>(view->size - view->position, 0, count);
    // After a failure the reader is not called again, so the first exception is the one kept.
    if (wanted == 0 || view->failure) return 0;
    try {
        const std::size_t got = view->read(static_cast<std::uint64_t>(view->position), to,
                                           static_cast<std::size_t>(wanted));
        view->position += static_cast<sf_count_t>(got);
        return static_cast<sf_count_t>(got);
    } catch (...) {
        view->failure = std::current_exception();
        return 0;
    }
}

sf_count_t viewWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t viewTell(void* user) { return static_cast<SoundBytesView*>(user)->position; }

}  // namespace

SndfileHandle openSoundBytes(SoundBytesView& view, SF_INFO& info, std::string& error) {
    static SF_VIRTUAL_IO io{&viewLength, &viewSeek, &viewRead, &viewWrite, &viewTell};
    const SndfileLibrary& sndfile = sndfileLibrary();
    SndfileHandle file =
        openSndfile([&] { return sndfile.sf_open_virtual(&io, SFM_READ, &info, &view); }, error);
    // Checked even when a sound came back, since a failed read only looked like an early end to
    // libsndfile.
    if (view.failure) {
        file.reset();
        std::rethrow_exception(view.failure);
    }
    return file;
}

}  // namespace kesh
