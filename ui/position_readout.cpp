#include "ui/position_readout.h"

#include <QLabel>

#include "platform/media/media_player.h"

namespace kesh {

namespace {

constexpr int kRefreshMs = 50;
constexpr qint64 kTenthsInAMinute = 600;

qint64 tenths(qint64 ms) { return (std::max<qint64>(ms, 0) + 50) / 100; }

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
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &PositionReadout::refresh);
    connect(&player_, &TMediaPlayer::modeChanged, this, &PositionReadout::playerChanged);
    playerChanged();
}

void PositionReadout::playerChanged() {
    if (player_.mode() == DeviceMode::Playing) {
        if (!timer_.isActive()) timer_.start();
    } else {
        timer_.stop();
    }
    refresh();
}

void PositionReadout::refresh() {
    const QString text = player_.mode() == DeviceMode::NotOpen
                             ? QString()
                             : positionText(player_.position(), player_.length());
    if (text != label_.text()) label_.setText(text);
}

}  // namespace kesh
