#include "platform/media/audio_stream.h"
#include "platform/media/sdl_stream.h"

namespace kesh {

std::unique_ptr<AudioStream> openAudioStream(int sampleRate, int channels,
                                             AudioStream::Source& source) {
    // SDL's output, which speaks to the system's own (WASAPI) with buffers it sizes itself.
    return std::make_unique<SdlStream>(sampleRate, channels, source);
}

}  // namespace kesh
