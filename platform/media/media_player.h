#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/player_buttons.h"
#include "platform/media/sound_device.h"

namespace kesh {

class PlayerButtonWidget;

// The media player control: Play, Pause and Stop buttons over the audio device layer. The buttons
// grey and ungrey themselves to match the sound (automatic enabling), Play at the end of the sound
// starts it again from the beginning (automatic rewind), and a file is opened only when the
// program says so. Keyboard: Space presses the button that has the control's focus, Left and
// Right move that focus. A press that fails, from the mouse or the keyboard, shows its error.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TMediaPlayer(QWidget* parent = nullptr);
    ~TMediaPlayer() override;

    // Closes the open sound and releases its file; does nothing when none is open.
    void close();
    // The file to open, byte for byte as the system names it: a folder name that is no valid
    // UTF-8 has no QString that names it.
    void setFileName(std::string path) { fileName_ = std::move(path); }
    void setFileName(const QString& fileName);
    const std::string& filePath() const { return fileName_; }
    // The same, as text.
    QString fileName() const;
    // Opens the named file, closing a still-open sound first. Throws EMCIDeviceError.
    void open();
    // Asks for a completion notice of the next command sent to the device.
    void setNotify(bool notify) { notify_ = notify; }

    // What a press of the button does; throws "No MCI device open" when no sound is open, and
    // EMCIDeviceError with the device layer's text when an output that went away cannot be
    // opened again.
    void press(PlayerButton button);

    DeviceMode mode() const { return device_.mode(); }
    qint64 position() const { return device_.positionMs(); }
    qint64 length() const { return device_.lengthMs(); }
    bool buttonActive(PlayerButton button) const;
    PlayerButton focusedButton() const { return focused_; }
    QWidget* buttonWidget(PlayerButton button) const;

    QSize sizeHint() const override;

signals:
    // A notice from the device arrived: the sound played to its end, or a command sent with the
    // notify flag completed. The buttons already show the new state.
    void notified();
    // The sound was opened, closed, played, paused, stopped or ended: mode() may differ.
    void modeChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private slots:
    // Takes the end notices the feeder left and acts on each, in order.
    void deliverEndNotices();

private:
    friend class PlayerButtonWidget;

    void clicked(PlayerButton button);
    void commandSent();
    void soundEnded(unsigned generation);
    void noticeArrived();
    void updateButtons();
    void moveFocus(int step);
    void repaintButtons();

    std::mutex endNoticesLock_;
    std::vector<unsigned> endNotices_;
    SoundDevice device_;
    std::string fileName_;
    bool notify_ = false;
    PlayerButton focused_ = PlayerButton::Play;
    std::array<PlayerButtonWidget*, kPlayerButtons.size()> buttons_{};
};

}  // namespace kesh
