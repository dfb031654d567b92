#include "ui/position_readout.h"

#include <QMetaObject>
#include <cmath>
#include <string>

#include "platform/files/checked_file.h"
#include "platform/media/media_player.h"
#include "ui/readout_label.h"

namespace kesh {

namespace {

constexpr qint64 kTenthsInAMinute = 600;
// The position moves a buffer of the output at a time, at most about 16 ms: a refresh this much
// after the text's tenth has turned finds the position past it.
constexpr qint64 kOutputStepMs = 20;

qint64 tenths(qint64 ms) { return (std::max<qint64>(ms, 0) + 50) / 100; }

// How long until the text of `positionMs` turns to its next tenth, and the position has been
// seen past that, from 21 to 120 ms.
qint64 msUntilNextTenth(qint64 positionMs) {
    return tenths(positionMs) * 100 + 50 - std::max<qint64>(positionMs, 0) + kOutputStepMs;
}

QString seconds(qint64 tenths) { return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10); }

QString minutes(qint64 tenths) {
    const qint64 inMinute = tenths % kTenthsInAMinute;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / kTenthsInAMinute)
        .arg(inMinute / 10, 2, 10, QLatin1Char('0'))
        .arg(inMinute % 10);
}

}  // namespace

QString volumeText(int percent) { return QStringLiteral("Volume %1 %").arg(percent); }

QString positionText(qint64 positionMs, qint64 lengthMs) {
    const qint64 position = tenths(positionMs);
    const qint64 length = tenths(lengthMs);
    if (length >= kTenthsInAMinute)
        return QStringLiteral("%1 / %2").arg(minutes(position), minutes(length));
    return QStringLiteral("%1 / %2 s").arg(seconds(position), seconds(length));
}

PositionReadout::PositionReadout(TMediaPlayer& player, ReadoutLabel& label)
    : QObject(&label), player_(player), label_(label) {
    // One refresh for each tenth the text shows, ten a second, each one changing the text: a
    // timer at a fixed rate would have to run twice as often not to skip one.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    worker_.setMaxThreadCount(1);
    connect(&timer_, &QTimer::timeout, this, &PositionReadout::refresh);
    connect(&player_, &TMediaPlayer::modeChanged, this, &PositionReadout::playerChanged);
    PlayerEngine& engine = player_.engine();
    connect(&engine, &PlayerEngine::positionChanged, this, &PositionReadout::refresh);
    connect(&engine, &PlayerEngine::opened, this, &PositionReadout::soundOpened);
    connect(&engine, &PlayerEngine::volumeChanged, this,
            [this](int percent) { label_.showForAMoment(volumeText(percent)); });
    connect(&label_, &ReadoutLabel::pointChosen, this, &PositionReadout::pointChosen);
    label_.setToolTip(QStringLiteral(
        "Click or drag to play from there. On the list: Ctrl+Left and Ctrl+Right go a second "
        "back and on, Ctrl+Up and Ctrl+Down change the volume."));
    playerChanged();
}

PositionReadout::~PositionReadout() {
    // The label is being destroyed, its own part already gone: only the work is let go.
    if (cancelled_) cancelled_->store(true);
    worker_.clear();
    worker_.waitForDone();
}

void PositionReadout::playerChanged() {
    timer_.stop();
    if (player_.mode() == DeviceMode::NotOpen) forgetShape();
    refresh();
}

void PositionReadout::refresh() {
    const DeviceMode mode = player_.mode();
    const qint64 position = player_.position();
    const qint64 length = player_.length();
    const QString text = mode == DeviceMode::NotOpen ? QString() : positionText(position, length);
    if (text != label_.text()) label_.setText(text);
    const PlayerEngine& engine = player_.engine();
    const std::int64_t frames = engine.lengthFrames();
    label_.setPlayhead(mode == DeviceMode::NotOpen || frames <= 0
                           ? std::nullopt
                           : std::optional(static_cast<double>(engine.positionFrames()) /
                                           static_cast<double>(frames)));
    if (mode == DeviceMode::Playing) timer_.start(static_cast<int>(msUntilNextTenth(position)));
}

void PositionReadout::pointChosen(double fraction) {
    PlayerEngine& engine = player_.engine();
    engine.moveTo(std::llround(fraction * static_cast<double>(engine.lengthFrames())));
}

void PositionReadout::forgetShape() {
    ++generation_;
    if (cancelled_) cancelled_->store(true);
    cancelled_.reset();
    if (label_.hasShape()) label_.setShape(std::nullopt);
}

void PositionReadout::soundOpened() {
    forgetShape();
    const unsigned generation = generation_;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    const std::string path = player_.engine().filePath();
    const int columns = label_.shapeColumns();
    ++running_;
    worker_.start([this, generation, cancelled, path, columns] {
        std::optional<SoundShape> shape;
        try {
            // The file opened anew, so that no position is shared with the player.
            CheckedFile file;
            file.assign(path);
            file.openForReading();
            shape = soundShape(
                file.size(),
                [&](std::uint64_t offset, void* to, std::size_t count) {
                    return file.readAt(offset, to, count);
                },
                columns, *cancelled);
        } catch (const std::exception&) {
            // A shape that cannot be had is left out; the text stands alone.
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, shape = std::move(shape)]() mutable {
                --running_;
                if (generation == generation_ && shape) label_.setShape(std::move(shape));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kesh
