/*
 * Describes a sound from what libsndfile reports on opening it, without decoding samples. A sound
 * that does not open gives a SoundProbe with only the error text.
 */
#include "platform/sound/sound_probe.h"

#include <sndfile.h>

#include "platform/sound/sndfile_library.h"
#include "platform/sound/sound_bytes_view.h"

namespace kesh {

namespace {

std::string formatName(int format, int command) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sndfileLibrary().sf_command(nullptr, command, &info, sizeof info) != 0 || !info.name)
        return {};
    return info.name;
}

}  // namespace

SoundProbe probeSound(std::uint64_t size, const SoundBytesReader& read) {
    SoundBytesView view{read, static_cast<sf_count_t>(size), 0, nullptr};
    SF_INFO info{};
    std::string error;
    const SndfileHandle file = openSoundBytes(view, info, error);
    if (!file) return {std::nullopt, error};

    SoundInfo sound;
    sound.format = formatName(info.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO);
    sound.encoding = formatName(info.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO);
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    // SF_COUNT_MAX frames stands for an unknown length and leaves `seconds` empty, as does a rate
    // of zero, which could not be divided by. 66150 frames at 44100 Hz give 1.5.
    if (info.samplerate > 0 && info.frames >= 0 && info.frames < SF_COUNT_MAX)
        sound.seconds = static_cast<double>(info.frames) / info.samplerate;
    return {sound, {}};
}

}  // namespace kesh
