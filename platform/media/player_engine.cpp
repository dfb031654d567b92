#include "platform/media/player_engine.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>
#include <utility>

#include "platform/forms/application.h"
#include "platform/media/mci_error.h"
#include "platform/media/player_rules.h"
#include "platform/media/sound_device.h"

namespace kesh {

PlayerEngine::PlayerEngine(QObject* parent)
    : PlayerEngine(
          [](SoundOutput::EndNotice notice) -> std::unique_ptr<SoundOutput> {
              return std::make_unique<SoundDevice>(std::move(notice));
          },
          parent) {}

PlayerEngine::PlayerEngine(const OutputMaker& makeOutput, QObject* parent) : QObject(parent) {
    output_ = makeOutput([this](unsigned generation) {
        // On the output's thread: only hand the notice over to the engine's thread. The
        // generation goes through a mailbox under a lock of our own, and the post names a slot
        // rather than carrying a functor: Qt's event queue synchronises through futexes a thread
        // checker cannot see, so data that crossed only through it would look raced. Posting
        // under the lock orders the event's allocation before the reader's lock.
        const std::lock_guard mailbox(endNoticesLock_);
        endNotices_.push_back(generation);
        QMetaObject::invokeMethod(this, "deliverEndNotices", Qt::QueuedConnection);
    });
}

PlayerEngine::~PlayerEngine() {
    // The output's threads are gone before the mailbox they post to.
    output_.reset();
}

template <typename Command>
void PlayerEngine::reportingFailure(Command&& command) {
    try {
        command();
    } catch (const std::exception& error) {
        emit failed(QString::fromUtf8(error.what()));
        throw;
    }
}

void PlayerEngine::open() {
    output_->close();
    try {
        reportingFailure([this] { output_->open(fileName_); });
    } catch (...) {
        emit modeChanged(output_->mode());
        emit positionChanged(position());
        throw;
    }
    commandSent();
    emit positionChanged(position());
    emit opened();
}

void PlayerEngine::closeSound() {
    if (output_->mode() == DeviceMode::NotOpen) return;
    output_->close();
    commandSent();
    emit positionChanged(position());
}

void PlayerEngine::press(PlayerButton button) {
    const bool atEnd = output_->positionFrames() >= output_->lengthFrames();
    switch (pressActionFor(output_->mode(), button, atEnd)) {
        case PressAction::Refuse:
            reportingFailure([] { throw EMCIDeviceError("No MCI device open"); });
            break;
        case PressAction::Play:
            reportingFailure([this] { output_->play(); });
            break;
        case PressAction::RewindAndPlay:
            output_->seek(0);
            emit positionChanged(position());
            reportingFailure([this] { output_->play(); });
            break;
        case PressAction::Resume:
            reportingFailure([this] { output_->resume(); });
            break;
        case PressAction::Pause:
            output_->pause();
            break;
        case PressAction::Stop:
            output_->stop();
            break;
        case PressAction::Nothing:
            break;
    }
    commandSent();
}

void PlayerEngine::moveTo(std::int64_t frame) {
    if (output_->mode() == DeviceMode::NotOpen) return;
    output_->seek(std::clamp<std::int64_t>(frame, 0, output_->lengthFrames()));
    emit positionChanged(position());
}

void PlayerEngine::setVolume(int percent) {
    const int volume = std::clamp(percent, 0, 100);
    if (volume == volume_) return;
    volume_ = volume;
    output_->setVolume(static_cast<float>(volume) / 100.0f);
    emit volumeChanged(volume);
}

qint64 PlayerEngine::position() const { return toMs(output_->positionFrames()); }

qint64 PlayerEngine::length() const { return toMs(output_->lengthFrames()); }

qint64 PlayerEngine::toMs(std::int64_t frames) const {
    const std::int64_t rate = output_->sampleRate();
    if (rate <= 0) return 0;
    // In two steps, so that the length of a sound that claims to be endless does not overflow.
    return frames / rate * 1000 + frames % rate * 1000 / rate;
}

void PlayerEngine::commandSent() {
    emit modeChanged(output_->mode());
    // A notice asked for completes with the command; it does what automatic enabling did.
    if (std::exchange(notify_, false))
        QMetaObject::invokeMethod(
            this, [this] { TApplication::run([this] { noticeArrived(); }); }, Qt::QueuedConnection);
}

void PlayerEngine::deliverEndNotices() {
    std::vector<unsigned> arrived;
    {
        const std::lock_guard mailbox(endNoticesLock_);
        arrived.swap(endNotices_);
    }
    for (const unsigned generation : arrived)
        TApplication::run([this, generation] { soundEnded(generation); });
}

void PlayerEngine::soundEnded(unsigned generation) {
    // A notice that another playback or another sound overtook is dropped.
    if (!output_->soundEnded(generation)) return;
    if (output_->outputLost()) emit outputLost();
    noticeArrived();
}

void PlayerEngine::noticeArrived() {
    emit modeChanged(output_->mode());
    emit notified();
}

}  // namespace kesh
