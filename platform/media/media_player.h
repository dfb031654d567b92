#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <string>
#include <utility>

#include "platform/media/player_buttons.h"
#include "platform/media/player_engine.h"

namespace kesh {

class PlayerButtonWidget;

// The media player control: Play, Pause and Stop buttons, a view of its player engine. The
// buttons grey and ungrey themselves to match the engine's mode (automatic enabling) and report
// their presses to it. Keyboard: Space presses the button that has the control's focus, Left
// and Right move that focus. A press that fails, from the mouse or the keyboard, shows its error.
// The operations the program calls on the control are the engine's, passed on.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TMediaPlayer(QWidget* parent = nullptr);
    ~TMediaPlayer() override;

    PlayerEngine& engine() { return engine_; }
    const PlayerEngine& engine() const { return engine_; }

    // Closes the open sound and releases its file; does nothing when none is open.
    void closeSound() { engine_.closeSound(); }
    void setFileName(std::string path) { engine_.setFileName(std::move(path)); }
    void setFileName(const QString& fileName);
    const std::string& filePath() const { return engine_.filePath(); }
    // The same, as text.
    QString fileName() const;
    // Opens the named file, closing a still-open sound first. Throws EMCIDeviceError.
    void open() { engine_.open(); }
    // Asks for a completion notice of the next command sent to the device.
    void setNotify(bool notify) { engine_.setNotify(notify); }
    // As PlayerEngine::press().
    void press(PlayerButton button) { engine_.press(button); }

    DeviceMode mode() const { return engine_.mode(); }
    qint64 position() const { return engine_.position(); }
    qint64 length() const { return engine_.length(); }
    bool buttonActive(PlayerButton button) const;
    PlayerButton focusedButton() const { return focused_; }
    QWidget* buttonWidget(PlayerButton button) const;

    QSize sizeHint() const override;

signals:
    // The engine's notified() and modeChanged(), passed on.
    void notified();
    void modeChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showMode(DeviceMode mode);
    void focusButton(PlayerButton button);
    void moveFocus(int step);
    void markFocus();

    PlayerEngine engine_;
    PlayerButton focused_ = PlayerButton::Play;
    std::array<PlayerButtonWidget*, kPlayerButtons.size()> buttons_{};
};

}  // namespace kesh
