#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

namespace kesh {

class TMediaPlayer;

// "1.2 / 3.0 s" for a position and length in milliseconds, in tenths of a second; from a
// length of a minute on both as minutes and seconds, "1:05.3 / 10:00.0".
QString positionText(qint64 positionMs, qint64 lengthMs);

// Shows where the player's sound is in `label`: refreshed as each tenth of a second is reached
// while it plays, by a timer that runs only then, kept as it was while the sound is paused or
// stopped, and empty while no sound is loaded.
class PositionReadout : public QObject {
    Q_OBJECT
public:
    PositionReadout(TMediaPlayer& player, QLabel& label);

private:
    void playerChanged();
    void refresh();

    TMediaPlayer& player_;
    QLabel& label_;
    // A child, so that the window's timers can all be found from it.
    QTimer timer_{this};
};

}  // namespace kesh
