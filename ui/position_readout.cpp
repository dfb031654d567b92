#include "ui/position_readout.h"

#include <QLabel>

#include "platform/media/media_player.h"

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

QString positionText(qint64 positionMs, qint64 lengthMs) {
    const qint64 position = tenths(positionMs);
    const qint64 length = tenths(lengthMs);
    if (length >= kTenthsInAMinute)
        return QStringLiteral("%1 / %2").arg(minutes(position), minutes(length));
    return QStringLiteral("%1 / %2 s").arg(seconds(position), seconds(length));
}

PositionReadout::PositionReadout(TMediaPlayer& player, QLabel& label)
    : QObject(&label), player_(player), label_(label) {
    // One refresh for each tenth the text shows, ten a second, each one changing the text: a
    // timer at a fixed rate would have to run twice as often not to skip one.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PositionReadout::refresh);
    connect(&player_, &TMediaPlayer::modeChanged, this, &PositionReadout::playerChanged);
    playerChanged();
}

void PositionReadout::playerChanged() {
    timer_.stop();
    refresh();
}

void PositionReadout::refresh() {
    const DeviceMode mode = player_.mode();
    const qint64 position = player_.position();
    const QString text =
        mode == DeviceMode::NotOpen ? QString() : positionText(position, player_.length());
    if (text != label_.text()) label_.setText(text);
    if (mode == DeviceMode::Playing) timer_.start(static_cast<int>(msUntilNextTenth(position)));
}

}  // namespace kesh
