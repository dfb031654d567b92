#pragma once

#include <cstdint>
#include <optional>

#include "platform/media/audio_stream.h"
#include "platform/media/sdl_audio.h"

namespace kesh {

// SDL's audio output. Its buffer holds about 10 ms, and never more than about 16 ms: halt() is
// heard at once and drops nothing, and closing it, which waits for the buffer being played, is
// quick also for a sound of few frames a second.
class SdlStream : public AudioStream {
public:
    SdlStream(int sampleRate, int channels, Source& source);
    ~SdlStream() override;
    SdlStream(const SdlStream&) = delete;
    SdlStream& operator=(const SdlStream&) = delete;

    void start() override;
    std::int64_t halt() override;
    std::int64_t queuedFrames() const override { return 0; }
    bool playedAll() override { return true; }
    void takeMore() override {}
    void lock() override;
    void unlock() override;
    bool gone() const override;
    bool tellsWhenGone() const override { return false; }
    std::int64_t stepFrames() const override { return stepFrames_; }

private:
    static void fill(void* self, std::uint8_t* stream, int bytes);

    SdlAudioSubsystem audio_;
    Source& source_;
    int channels_;
    std::int64_t stepFrames_ = 0;
    std::uint32_t output_ = 0;  // SDL_AudioDeviceID
};

}  // namespace kesh
