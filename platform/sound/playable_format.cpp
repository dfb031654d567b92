#include "playable_format.h"

std::string unplayableFormatReason(int /*sampleRate*/, int channels) {
    // The output takes a channel count of one byte.
    if (channels < 1 || channels > 255) return "Unsupported channel count";
    return {};
}
