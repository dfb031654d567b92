#include "platform/media/sound_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/media/counter_wait.h"
#include "platform/media/device_type.h"
#include "platform/media/mci_error.h"
#include "platform/media/sdl_library.h"
#include "platform/sound/playable_format.h"
#include "platform/sound/shared_library.h"

namespace kesh {

static_assert(std::is_same_v<SDL_AudioDeviceID, std::uint32_t>, "the header keeps it as such");

namespace {

// The output's buffer holds about 10 ms, and never more than about 16 ms: pause and stop are
// heard at once, and closing the output, which waits for the buffer being played, is quick also
// for a sound of few frames a second.
Uint16 bufferFramesFor(int sampleRate) {
    Uint16 frames = 16;
    while (frames < sampleRate / 100 && frames < 8192) frames *= 2;
    return frames;
}

// The file is decoded in blocks of about 50 ms and at least two output buffers: one block is
// enough to start on. The feeder is woken once three blocks of a ring of six have been played
// and refills them in one go, so that it wakes once every 150 ms; the three blocks still in the
// ring let it fall behind by more than 100 ms without the output running dry.
constexpr std::int64_t kBlocksInRing = 6;
constexpr std::int64_t kBlocksPerWakeup = 3;

std::int64_t blockFramesFor(int sampleRate, Uint16 bufferFrames) {
    std::int64_t frames = 2 * std::int64_t{bufferFrames};
    while (frames < sampleRate / 20 && frames < 16384) frames *= 2;
    return frames;
}

// How often the feeder looks at the output while a sound plays or is paused; the output's
// going away is heard of this late at most.
constexpr std::chrono::milliseconds kOutputWatch{200};

}  // namespace

// SDL calls it on its thread for each buffer of the output.
struct SdlOutputCallback {
    static void SDLCALL fill(void* self, Uint8* stream, int bytes) {
        auto* device = static_cast<SoundDevice*>(self);
        const auto frames = static_cast<std::int64_t>(bytes) /
                            static_cast<std::int64_t>(sizeof(float) * device->outputChannels_);
        device->fill(reinterpret_cast<float*>(stream), frames);
    }
};

SoundDevice::SoundDevice(EndNotice endNotice) : endNotice_(std::move(endNotice)) {}

SoundDevice::~SoundDevice() {
    close();
    if (feeder_.joinable()) {
        quitting_ = true;
        wakeFeeder();
        feeder_.join();
    }
    closeOutput();
}

void SoundDevice::open(const std::string& path) {
    close();
    requireDeviceForFile(path);
    std::unique_ptr<SoundStream> stream;
    try {
        stream = std::make_unique<SoundStream>(path);
    } catch (const SoundFileError& error) {
        throw EMCIDeviceError(error.what());
    } catch (const LibraryLoadError& error) {
        throw EMCIDeviceError(error.what());
    }
    if (!audio_) audio_.emplace();
    if (const std::string reason = unplayableFormatReason(stream->sampleRate(), stream->channels());
        !reason.empty())
        throw EMCIDeviceError(reason);
    if (output_ == 0 || outputRate_ != stream->sampleRate() ||
        outputChannels_ != stream->channels())
        openOutput(stream->sampleRate(), stream->channels());

    // Before the sound is in place: a sound without its feeder would stall after a block.
    if (!feeder_.joinable()) feeder_ = std::thread([this] { feed(); });
    auto sound = std::make_unique<BufferedSound>(std::move(stream), *ring_, blockFrames_);
    {
        const std::lock_guard feederOff(soundLock_);
        sdlLibrary().SDL_LockAudioDevice(output_);
        sound_ = std::move(sound);
        sdlLibrary().SDL_UnlockAudioDevice(output_);
    }
    ++generation_;
    mode_ = DeviceMode::Stopped;
    // The feeder is woken by the output once it takes from the ring: the first block lasts
    // many output buffers, and waking a thread is the dearest step of an open.
}

void SoundDevice::close() {
    if (!sound_) return;
    pauseOutput(true);
    std::unique_ptr<BufferedSound> old;
    {
        const std::lock_guard feederOff(soundLock_);
        if (output_ != 0) sdlLibrary().SDL_LockAudioDevice(output_);
        old = std::move(sound_);
        if (output_ != 0) sdlLibrary().SDL_UnlockAudioDevice(output_);
        endPending_ = false;
    }
    ++generation_;
    mode_ = DeviceMode::NotOpen;
    // The file is closed here, before this returns.
    old.reset();
}

void SoundDevice::openOutput(int sampleRate, int channels) {
    closeOutput();
    openDevice(sampleRate, channels);
    ring_ = std::make_unique<SampleRing>(channels, blockFrames_ * kBlocksInRing);
}

void SoundDevice::openDevice(int sampleRate, int channels) {
    // Set before SDL's thread starts, which reads the channel count.
    outputRate_ = sampleRate;
    outputChannels_ = channels;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = bufferFramesFor(sampleRate);
    wanted.callback = &SdlOutputCallback::fill;
    wanted.userdata = this;
    // SDL converts to whatever the output takes, so the callback always gets the sound's format.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID output =
        sdlLibrary().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output == 0) throw EMCIDeviceError(sdlLibrary().SDL_GetError());
    {
        const std::lock_guard feederOff(soundLock_);
        output_ = output;
        outputLost_ = false;
    }
    blockFrames_ = blockFramesFor(sampleRate, wanted.samples);
}

void SoundDevice::closeOutput() {
    closeDevice();
    ring_.reset();
    outputRate_ = 0;
    outputChannels_ = 0;
}

void SoundDevice::closeDevice() {
    // Waits for SDL's thread to finish the buffer it is playing: the one slow step, which is why
    // the output is kept open while the format stays the same.
    const std::lock_guard feederOff(soundLock_);
    if (output_ != 0) sdlLibrary().SDL_CloseAudioDevice(std::exchange(output_, 0));
}

bool SoundDevice::outputGone() const {
    // SDL marks an output it lost "stopped"; an open one is paused or playing.
    return output_ == 0 || outputLost_ ||
           sdlLibrary().SDL_GetAudioDeviceStatus(output_) == SDL_AUDIO_STOPPED;
}

void SoundDevice::reopenOutput() {
    // The open sound keeps its ring and its position. SDL connects each output it opens to the
    // sound server anew, so the default output is wherever the server now routes it.
    closeDevice();
    openDevice(outputRate_, outputChannels_);
}

void SoundDevice::play() {
    if (mode_ == DeviceMode::NotOpen) return;
    if (outputGone()) reopenOutput();
    ++generation_;
    endReported_ = false;
    mode_ = DeviceMode::Playing;
    pauseOutput(false);
    // A feeder that last looked while the sound was stopped waits with no time limit, and the
    // output, taking from a full ring, may not wake it before a pause: it must watch from now.
    wakeFeeder();
}

void SoundDevice::pause() {
    if (mode_ != DeviceMode::Playing) return;
    pauseOutput(true);
    mode_ = DeviceMode::Paused;
}

void SoundDevice::resume() {
    if (mode_ != DeviceMode::Paused) return;
    if (outputGone()) reopenOutput();
    // The end may have been reached just before the pause, its notice then dropped as the sound
    // was paused: the playback resumed here reports its end anew.
    ++generation_;
    endReported_ = false;
    mode_ = DeviceMode::Playing;
    pauseOutput(false);
}

void SoundDevice::stop() {
    if (mode_ != DeviceMode::Playing && mode_ != DeviceMode::Paused) return;
    pauseOutput(true);
    mode_ = DeviceMode::Stopped;
}

void SoundDevice::seek(std::int64_t frame) {
    if (mode_ == DeviceMode::NotOpen) return;
    const std::int64_t to = std::clamp<std::int64_t>(frame, 0, lengthFrames());
    const std::lock_guard feederOff(soundLock_);
    // Decoded outside the output's lock, which SDL's thread needs for every buffer it plays.
    sound_->prepareRestartAt(to);
    if (output_ != 0) sdlLibrary().SDL_LockAudioDevice(output_);
    sound_->restartPrepared();
    if (output_ != 0) sdlLibrary().SDL_UnlockAudioDevice(output_);
}

bool SoundDevice::soundEnded(unsigned generation) {
    if (generation != generation_) return false;
    // A paused sound ends only when its output went away; one that played to its end just
    // before it was paused waits for the resume.
    if (mode_ != DeviceMode::Playing && !(mode_ == DeviceMode::Paused && outputLost_)) return false;
    pauseOutput(true);
    mode_ = DeviceMode::Stopped;
    return true;
}

std::int64_t SoundDevice::positionFrames() const { return sound_ ? sound_->position() : 0; }

std::int64_t SoundDevice::lengthFrames() const { return sound_ ? sound_->length() : 0; }

std::int64_t SoundDevice::positionMs() const { return toMs(positionFrames()); }

std::int64_t SoundDevice::lengthMs() const { return toMs(lengthFrames()); }

std::int64_t SoundDevice::toMs(std::int64_t frames) const {
    const std::int64_t rate = sound_ ? sound_->sampleRate() : 0;
    if (rate <= 0) return 0;
    // In two steps, so that the length of a sound that claims to be endless does not overflow.
    return frames / rate * 1000 + frames % rate * 1000 / rate;
}

void SoundDevice::pauseOutput(bool paused) {
    // SDL holds the output's lock while it calls fill(), so once this returns no fill() is under
    // way with the old state.
    if (output_ != 0) sdlLibrary().SDL_PauseAudioDevice(output_, paused ? 1 : 0);
}

void SoundDevice::wakeFeeder() {
    wakeups_.fetch_add(1);
    wakeWaiter(wakeups_);
}

void SoundDevice::waitForWakeup(unsigned seen, bool watching) {
    waitWhile(wakeups_, seen, watching ? std::optional(kOutputWatch) : std::nullopt);
}

bool SoundDevice::watchOutput() {
    // On the feeder, holding soundLock_. SDL runs no event loop here, so nothing else reports the
    // output's going away: its status is looked at while there is a sound to end.
    const DeviceMode mode = mode_;
    if (!sound_ || (mode != DeviceMode::Playing && mode != DeviceMode::Paused)) return false;
    if (!outputLost_ && output_ != 0 &&
        sdlLibrary().SDL_GetAudioDeviceStatus(output_) == SDL_AUDIO_STOPPED) {
        // From here on fill() plays nothing, so the position stays where the output went. The
        // notice goes also when the end was reported already: a sound paused at its end dropped
        // that one, and soundEnded() takes only one notice of a playback.
        outputLost_ = true;
        endReported_ = true;
        endNotice_(generation_.load());
    }
    return true;
}

void SoundDevice::feed() {
    for (;;) {
        // The counter is read before quitting_ is tested. A wake-up after the read moves the
        // counter, so the wait below returns at once; one before it was sent after quitting_ was
        // set, so the test sees it. In the other order the destructor's wake-up could come
        // between the test and the read, be waited through, and its join() would never return.
        const unsigned seen = wakeups_.load();
        if (quitting_) return;
        bool watching = false;
        {
            const std::lock_guard owner(soundLock_);
            if (endPending_.exchange(false)) endNotice_(endedGeneration_);
            watching = watchOutput();
        }
        // A block at a time, so that the owner's thread never waits longer than one block.
        for (;;) {
            const std::lock_guard owner(soundLock_);
            if (!sound_ || !sound_->refill()) break;
        }
        waitForWakeup(seen, watching);
    }
}

void SoundDevice::fill(float* out, std::int64_t frames) {
    // On SDL's thread, under the output's lock: no file, no allocation, no lock of our own. An
    // output that went away still asks for its buffers; they get silence.
    const std::int64_t played = sound_ && !outputLost_ ? sound_->play(out, frames) : 0;
    std::memset(out + played * outputChannels_, 0,
                static_cast<std::size_t>((frames - played) * outputChannels_) * sizeof(float));
    if (!sound_ || outputLost_) return;
    if (sound_->playedToEnd()) {
        if (!endReported_.exchange(true)) {
            endedGeneration_ = generation_.load();
            endPending_ = true;
            wakeFeeder();
        }
    } else if (sound_->wantsRefill(kBlocksPerWakeup)) {
        wakeFeeder();
    }
}

}  // namespace kesh
