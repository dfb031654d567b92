#include "playable_format.h"

std::string unplayableFormatReason(int /*sampleRate*/, int channels) {
    // The output takes a channel count of one byte.
    if (channels < 1 || channels > 255) return "Unsupported channel count";
    // SDL opens 1 to 8 channels and refuses any more with this text of its own; every sample
    // rate opens.
    if (channels > 8) return "Unsupported number of audio channels.";
    return {};
}
