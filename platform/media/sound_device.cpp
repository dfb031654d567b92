#include "platform/media/sound_device.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/media/counter_wait.h"
#include "platform/media/device_type.h"
#include "platform/media/mci_error.h"
#include "platform/media/player_rules.h"
#include "platform/sound/playable_format.h"
#include "platform/sound/shared_library.h"

namespace kesh {

namespace {

using namespace std::chrono_literals;

// The file is decoded in blocks of at least 50 ms and two of the output's steps (SDL's buffer
// of about 10 ms, or the tenth of a second the sound server asks for): one block is enough to
// start on. The feeder is woken once three blocks of a ring of six have been
// played and refills them in one go; the three blocks still in the ring let it fall behind by
// more than 100 ms without the output running dry.
constexpr std::int64_t kBlocksInRing = 6;
constexpr std::int64_t kBlocksPerWakeup = 3;

std::int64_t blockFramesFor(int sampleRate, std::int64_t stepFrames) {
    std::int64_t frames = 2 * stepFrames;
    while (frames < sampleRate / 20 && frames < 16384) frames *= 2;
    return frames;
}

// How often the feeder looks at an output that does not tell when it goes away, while a sound
// plays or is paused: its going away is heard of this late at most.
constexpr std::chrono::milliseconds kOutputWatch = 200ms;
// How long an output nobody plays on stays open: a Play soon after a Pause or Stop finds it.
constexpr std::chrono::milliseconds kIdleOutputKept = 1s;

std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SoundDevice::SoundDevice(EndNotice endNotice) : endNotice_(std::move(endNotice)) {}

SoundDevice::~SoundDevice() {
    close();
    if (feeder_.joinable()) {
        quitting_ = true;
        wakeFeeder();
        feeder_.join();
    }
    closeStream();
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
    if (const std::string reason = unplayableFormatReason(stream->sampleRate(), stream->channels());
        !reason.empty())
        throw EMCIDeviceError(reason);
    // The feeder lets the output be while it is opened.
    idleSince_ = -1;
    if (!ring_ || outputRate_ != stream->sampleRate() || outputChannels_ != stream->channels())
        openOutput(stream->sampleRate(), stream->channels());
    else if (!usableStream())
        openStream();

    // Before the sound is in place: a sound without its feeder would stall after a block.
    if (!feeder_.joinable()) feeder_ = std::thread([this] { feed(); });
    auto sound = std::make_unique<BufferedSound>(std::move(stream), *ring_, blockFrames_);
    {
        const std::lock_guard feederOff(soundLock_);
        stream_->lock();
        sound_ = std::move(sound);
        stream_->unlock();
        ++generation_;
        mode_ = DeviceMode::Stopped;
        // The feeder is woken by the output once it takes from the ring, or by the first Play:
        // waking a thread is the dearest step of an open. It lets the output go a second after
        // that, if nothing plays.
        idleSince_ = now();
    }
}

void SoundDevice::close() {
    if (!sound_) return;
    haltOutput();
    std::unique_ptr<BufferedSound> old;
    {
        const std::lock_guard feederOff(soundLock_);
        if (stream_) stream_->lock();
        old = std::move(sound_);
        if (stream_) stream_->unlock();
        endPending_ = false;
    }
    ++generation_;
    mode_ = DeviceMode::NotOpen;
    becameIdle();
    // The file is closed here, before this returns.
    old.reset();
}

void SoundDevice::openOutput(int sampleRate, int channels) {
    closeStream();
    ring_.reset();
    outputRate_ = sampleRate;
    outputChannels_ = channels;
    openStream();
    blockFrames_ = blockFramesFor(sampleRate, stream_->stepFrames());
    ring_ = std::make_unique<SampleRing>(channels, blockFrames_ * kBlocksInRing);
}

void SoundDevice::openStream() {
    // The open sound keeps its ring and its position. Each output opened connects anew, so the
    // default output is wherever the system now routes it.
    closeStream();
    auto stream = openAudioStream(outputRate_, outputChannels_, *this);
    const std::lock_guard feederOff(soundLock_);
    stream_ = std::move(stream);
    outputLost_ = false;
}

bool SoundDevice::usableStream() {
    const std::lock_guard feederOff(soundLock_);
    return stream_ && !stream_->gone();
}

void SoundDevice::closeStream() {
    // An SDL output waits here for its thread to finish the buffer it is playing.
    const std::lock_guard feederOff(soundLock_);
    stream_.reset();
}

void SoundDevice::startOutput() {
    {
        const std::lock_guard feederOff(soundLock_);
        // From here the feeder lets the output be.
        idleSince_ = -1;
        if (stream_ && !outputLost_ && !stream_->gone()) {
            stream_->start();
            return;
        }
    }
    // Let go, or gone: opened anew. Throws with the output's text.
    openStream();
    const std::lock_guard feederOff(soundLock_);
    stream_->start();
}

void SoundDevice::haltOutput() {
    const std::lock_guard feederOff(soundLock_);
    if (!stream_) return;
    const std::int64_t dropped = stream_->halt();
    if (dropped <= 0 || !sound_) return;
    // The frames the output took but never played are played next.
    const std::int64_t at = std::max<std::int64_t>(0, sound_->position() - dropped);
    sound_->prepareRestartAt(at);
    stream_->lock();
    sound_->restartPrepared();
    stream_->unlock();
}

void SoundDevice::becameIdle() {
    idleSince_ = now();
    // The feeder counts the idle second from here.
    wakeFeeder();
}

void SoundDevice::play() {
    if (mode_ == DeviceMode::NotOpen) return;
    startPlayback();
}

void SoundDevice::pause() {
    if (mode_ != DeviceMode::Playing) return;
    haltOutput();
    mode_ = DeviceMode::Paused;
    becameIdle();
}

void SoundDevice::resume() {
    if (mode_ != DeviceMode::Paused) return;
    startPlayback();
}

void SoundDevice::startPlayback() {
    // A playback that follows another reports its end anew: the end may have been reached just
    // before a pause, its notice then dropped as the sound was paused. Set before the output
    // starts, which reads them.
    const DeviceMode before = mode_;
    ++generation_;
    endReported_ = false;
    mode_ = DeviceMode::Playing;
    try {
        startOutput();
    } catch (...) {
        mode_ = before;
        throw;
    }
    // A feeder that last looked while the sound was stopped waits with no time limit, and the
    // output, taking from a full ring, may not wake it before a pause: it must watch from now.
    wakeFeeder();
}

void SoundDevice::stop() {
    if (mode_ != DeviceMode::Playing && mode_ != DeviceMode::Paused) return;
    haltOutput();
    mode_ = DeviceMode::Stopped;
    becameIdle();
}

void SoundDevice::seek(std::int64_t frame) {
    if (mode_ == DeviceMode::NotOpen) return;
    const std::int64_t to = std::clamp<std::int64_t>(frame, 0, lengthFrames());
    restartAt(to);
}

void SoundDevice::restartAt(std::int64_t frame) {
    const std::lock_guard feederOff(soundLock_);
    // What the output still holds of the old place is dropped, so that the next frame heard is
    // `frame`.
    const bool playing = mode_ == DeviceMode::Playing && stream_;
    if (playing) stream_->halt();
    // Decoded outside the output's lock, which its thread needs for every step it plays.
    sound_->prepareRestartAt(frame);
    if (stream_) stream_->lock();
    sound_->restartPrepared();
    if (stream_) stream_->unlock();
    if (playing) stream_->start();
}

bool SoundDevice::soundEnded(unsigned generation) {
    if (!endNoticeEndsPlayback({.notice = generation,
                                .current = generation_.load(),
                                .mode = mode_.load(),
                                .outputLost = outputLost_.load()}))
        return false;
    haltOutput();
    mode_ = DeviceMode::Stopped;
    becameIdle();
    return true;
}

std::int64_t SoundDevice::positionFrames() const {
    if (!sound_) return 0;
    const std::int64_t taken = sound_->position();
    // Only while it plays does the output hold frames not yet heard; the feeder lets no playing
    // output go.
    if (mode_ != DeviceMode::Playing || !stream_) return taken;
    return std::max<std::int64_t>(0, taken - stream_->queuedFrames());
}

std::int64_t SoundDevice::lengthFrames() const { return sound_ ? sound_->length() : 0; }

int SoundDevice::sampleRate() const { return sound_ ? sound_->sampleRate() : 0; }

void SoundDevice::wakeFeeder() {
    wakeups_.fetch_add(1);
    wakeWaiter(wakeups_);
}

void SoundDevice::streamChanged() {
    // On the output's thread: the feeder looks, and tells the owner.
    wakeFeeder();
}

bool SoundDevice::watchOutput() {
    // On the feeder, holding soundLock_. Whether an output that does not tell when it goes away
    // is to be looked at again; one that went away ends the playback or pause on it.
    const DeviceMode mode = mode_;
    if (!sound_ || !stream_ || (mode != DeviceMode::Playing && mode != DeviceMode::Paused))
        return false;
    if (!outputLost_ && stream_->gone()) {
        // From here on pull() plays nothing, so the position stays where the output went. The
        // notice goes also when the end was reported already: a sound paused at its end dropped
        // that one, and soundEnded() takes only one notice of a playback.
        outputLost_ = true;
        endReported_ = true;
        endNotice_(generation_.load());
    }
    return !stream_->tellsWhenGone() && !outputLost_;
}

bool SoundDevice::releaseIdleOutput() {
    // On the feeder, holding soundLock_. Lets go of an output nobody has played on for the idle
    // time; false when there is nothing to let go.
    const std::int64_t since = idleSince_;
    if (!stream_ || since < 0 || mode_ == DeviceMode::Playing) return false;
    if (now() - since < std::chrono::nanoseconds(kIdleOutputKept).count()) return true;
    stream_.reset();
    return false;
}

void SoundDevice::feed() {
    for (;;) {
        // The counter is read before quitting_ is tested. A wake-up after the read moves the
        // counter, so the wait below returns at once; one before it was sent after quitting_ was
        // set, so the test sees it. In the other order the destructor's wake-up could come
        // between the test and the read, be waited through, and its join() would never return.
        const unsigned seen = wakeups_.load();
        if (quitting_) return;
        std::optional<std::chrono::milliseconds> wait;
        const auto waitAtMost = [&wait](std::chrono::milliseconds limit) {
            wait = wait ? std::min(*wait, limit) : limit;
        };
        {
            const std::lock_guard owner(soundLock_);
            if (endPending_) {
                // The end is heard once the output has played what it holds; one that tells
                // when it has wakes the feeder, the watch looks again meanwhile.
                const bool heard = !stream_ || mode_ != DeviceMode::Playing || stream_->playedAll();
                if (!heard)
                    waitAtMost(kOutputWatch);
                else if (endPending_.exchange(false))
                    endNotice_(endedGeneration_);
            }
            if (watchOutput()) waitAtMost(kOutputWatch);
            if (releaseIdleOutput()) {
                // Until the idle time is over, and a millisecond more.
                const std::int64_t left =
                    idleSince_ + std::chrono::nanoseconds(kIdleOutputKept).count() - now();
                waitAtMost(
                    std::chrono::milliseconds(std::max<std::int64_t>(left, 0) / 1'000'000 + 1));
            }
        }
        // A block at a time, so that the owner's thread never waits longer than one block.
        bool refilled = false;
        for (;;) {
            const std::lock_guard owner(soundLock_);
            if (!sound_ || !sound_->refill()) break;
            refilled = true;
        }
        if (refilled) {
            const std::lock_guard owner(soundLock_);
            // An output that found the ring dry waits to be asked again: it takes the blocks now.
            if (stream_ && mode_ == DeviceMode::Playing) stream_->takeMore();
        }
        waitWhile(wakeups_, seen, wait);
    }
}

std::int64_t SoundDevice::pull(float* out, std::int64_t frames) {
    // On the output's thread, under its lock: no file, no allocation, no lock of our own.
    const std::int64_t played = sound_ && !outputLost_ ? sound_->play(out, frames) : 0;
    if (!sound_ || outputLost_) return played;
    if (const float volume = volume_.load(std::memory_order_relaxed); volume != 1.0f)
        for (float* sample = out; sample != out + played * outputChannels_; ++sample)
            *sample *= volume;
    if (sound_->playedToEnd()) {
        if (!endReported_.exchange(true)) {
            endedGeneration_ = generation_.load();
            endPending_ = true;
            wakeFeeder();
        }
    } else if (sound_->wantsRefill(kBlocksPerWakeup)) {
        wakeFeeder();
    }
    return played;
}

}  // namespace kesh
