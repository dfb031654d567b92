#include "platform/sound/playable_format.h"

namespace kesh {

std::string unplayableFormatReason(int sampleRate, int channels) {
    // The output takes a channel count of one byte.
    if (channels < 1 || channels > 255) return "Unsupported channel count";
    // SDL opens 1 to 8 channels and refuses any more with this text of its own; every sample
    // rate opens.
    if (channels > 8) return "Unsupported number of audio channels.";
    // The output plays in periods of at least 16 frames, and closing it waits for about two of
    // them: below 1,000 frames a second that wait (6.7 s at 100 Hz, measured) would freeze the
    // window when the program quits or the next sound has another format.
    if (sampleRate < 1000) return "Unsupported sample rate";
    return {};
}

}  // namespace kesh
