#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/sound/sound_shape.h"

namespace kesh {

class TMediaPlayer;
class ReadoutLabel;

// "1.2 / 3.0 s" for a position and length in milliseconds, in tenths of a second; from a
// length of a minute on both as minutes and seconds, "1:05.3 / 10:00.0".
QString positionText(qint64 positionMs, qint64 lengthMs);

// "Volume 70 %".
QString volumeText(int percent);

// Shows where the player's sound is in `label`: its text and playhead refreshed as each tenth of
// a second is reached while it plays, by a timer that runs only then, kept as they were while the
// sound is paused or stopped, and empty while no sound is loaded. Behind them the loaded sound's
// shape, computed on a thread of its own from the player's file when the sound is opened. A
// press or drag on the label moves the player there; a change of the volume is shown for a
// moment.
class PositionReadout : public QObject {
    Q_OBJECT
public:
    PositionReadout(TMediaPlayer& player, ReadoutLabel& label);
    // Stops the shape's work under way at its next block, and waits for that.
    ~PositionReadout() override;

    // Whether a shape is being computed, for those who wait for it.
    bool computing() const { return running_.load() > 0; }

private:
    void playerChanged();
    void refresh();
    void soundOpened();
    void forgetShape();
    void pointChosen(double fraction);

    TMediaPlayer& player_;
    ReadoutLabel& label_;
    // A child, so that the window's timers can all be found from it.
    QTimer timer_{this};
    QThreadPool worker_;
    unsigned generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::atomic<int> running_{0};
};

}  // namespace kesh
