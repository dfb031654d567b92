#include "sound_probe.h"

#include <sndfile.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "sndfile_library.h"

namespace {

// libsndfile's virtual I/O over a sound's bytes, read only. libsndfile is C: an exception must
// not pass through it, so a failed read is kept and reads as the end of the sound.
struct RangeView {
    const SoundBytesReader& read;
    sf_count_t size;
    sf_count_t position = 0;
    std::exception_ptr failure;
};

sf_count_t viewLength(void* user) { return static_cast<RangeView*>(user)->size; }

sf_count_t viewSeek(sf_count_t offset, int whence, void* user) {
    auto* view = static_cast<RangeView*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? view->position
                                                 : view->size;
    view->position = std::clamp<sf_count_t>(base + offset, 0, view->size);
    return view->position;
}

sf_count_t viewRead(void* to, sf_count_t count, void* user) {
    auto* view = static_cast<RangeView*>(user);
    const sf_count_t wanted = std::clamp<sf_count_t>(view->size - view->position, 0, count);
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

sf_count_t viewTell(void* user) { return static_cast<RangeView*>(user)->position; }

std::string formatName(int format, int command) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sndfileLibrary().sf_command(nullptr, command, &info, sizeof info) != 0 || !info.name)
        return {};
    return info.name;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sndfileLibrary().sf_close(file); }
};

}  // namespace

SoundProbe probeSound(std::uint64_t size, const SoundBytesReader& read) {
    RangeView view{read, static_cast<sf_count_t>(size), 0, nullptr};
    SF_VIRTUAL_IO io{&viewLength, &viewSeek, &viewRead, &viewWrite, &viewTell};
    SF_INFO info{};
    const SndfileLibrary& sndfile = sndfileLibrary();
    std::unique_ptr<SNDFILE, SndfileCloser> file(
        sndfile.sf_open_virtual(&io, SFM_READ, &info, &view));
    if (view.failure) {
        file.reset();
        std::rethrow_exception(view.failure);
    }
    if (!file) return {std::nullopt, sndfile.sf_strerror(nullptr)};

    SoundInfo sound;
    sound.format = formatName(info.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO);
    sound.encoding = formatName(info.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO);
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    if (info.samplerate > 0 && info.frames >= 0 && info.frames < SF_COUNT_MAX)
        sound.seconds = static_cast<double>(info.frames) / info.samplerate;
    return {sound, {}};
}
