#include "sound_probe.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "sndfile_library.h"

namespace {

// libsndfile's virtual I/O over a block of memory, read only.
struct MemoryView {
    const std::byte* data;
    sf_count_t size;
    sf_count_t position = 0;
};

sf_count_t viewLength(void* user) { return static_cast<MemoryView*>(user)->size; }

sf_count_t viewSeek(sf_count_t offset, int whence, void* user) {
    auto* view = static_cast<MemoryView*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? view->position
                                                 : view->size;
    view->position = std::clamp<sf_count_t>(base + offset, 0, view->size);
    return view->position;
}

sf_count_t viewRead(void* to, sf_count_t count, void* user) {
    auto* view = static_cast<MemoryView*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(view->size - view->position, 0, count);
    if (n > 0) std::memcpy(to, view->data + view->position, static_cast<std::size_t>(n));
    view->position += n;
    return n;
}

sf_count_t viewWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t viewTell(void* user) { return static_cast<MemoryView*>(user)->position; }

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

SoundProbe probeSound(const std::byte* data, std::size_t size) {
    MemoryView view{data, static_cast<sf_count_t>(size)};
    SF_VIRTUAL_IO io{&viewLength, &viewSeek, &viewRead, &viewWrite, &viewTell};
    SF_INFO info{};
    const SndfileLibrary& sndfile = sndfileLibrary();
    std::unique_ptr<SNDFILE, SndfileCloser> file(
        sndfile.sf_open_virtual(&io, SFM_READ, &info, &view));
    if (!file) return {std::nullopt, sndfile.sf_strerror(nullptr)};

    SoundInfo sound;
    sound.format = formatName(info.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO);
    sound.encoding = formatName(info.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO);
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.seconds = info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
    return {sound, {}};
}
