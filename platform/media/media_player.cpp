/*
 * Shows the player as a row of tool buttons and turns mouse and key input into presses on the
 * engine. The engine's modeChanged() comes back through showMode(), which enables or greys the
 * buttons. Keyboard focus stays with the control: `focused_` names the button Space presses, and
 * markFocus() has to run after each change of it or of the focus, or the drawn frame goes stale.
 */
#include "platform/media/media_player.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>

#include "platform/forms/application.h"

namespace kesh {

namespace {

struct ButtonLook {
    const char* name;
    QStyle::StandardPixmap icon;
};

ButtonLook lookOf(PlayerButton button) {
    switch (button) {
        case PlayerButton::Play:
            return {"Play", QStyle::SP_MediaPlay};
        case PlayerButton::Pause:
            return {"Pause", QStyle::SP_MediaPause};
        case PlayerButton::Stop:
            return {"Stop", QStyle::SP_MediaStop};
    }
    return {"", QStyle::SP_MediaPlay};
}

// The enumerator's value is the index into both buttons_ and kPlayerButtons, so the two must keep
// the enumeration's order.
std::size_t indexOf(PlayerButton button) { return static_cast<std::size_t>(button); }

}  // namespace

// One of the player's buttons. It never takes the keyboard focus itself: the player has it and
// marks the button it would press.
class PlayerButtonWidget : public QToolButton {
public:
    PlayerButtonWidget(QWidget* parent, PlayerButton button) : QToolButton(parent) {
        const ButtonLook look = lookOf(button);
        setFocusPolicy(Qt::NoFocus);
        setIcon(style()->standardIcon(look.icon));
        setAccessibleName(QString::fromLatin1(look.name));
        setToolTip(QString::fromLatin1(look.name));
        setObjectName(QString::fromLatin1(look.name));
    }

    // Drawn with the focus frame: the player has the focus and this is the button Space presses.
    void setMarked(bool marked) {
        if (marked == marked_) return;
        marked_ = marked;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Set by hand, as this widget does not hold the focus itself; some styles draw a focus
        // frame only when the keyboard state is set too.
        if (marked_) {
            option.state |= QStyle::State_HasFocus;
            option.state |= QStyle::State_KeyboardFocusChange;
        }
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(3, 3, -3, -3);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    bool marked_ = false;
};

TMediaPlayer::TMediaPlayer(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Media player"));
    for (const PlayerButton button : kPlayerButtons) {
        auto* widget = new PlayerButtonWidget(this, button);
        buttons_[indexOf(button)] = widget;
        // Greyed buttons receive no mouse events at all, so only an active button is pressed:
        // it takes the control's focus as the press starts.
        connect(widget, &QToolButton::pressed, this, [this, button] { focusButton(button); });
        // As Space does: a press that fails (an output that cannot be opened again) says why.
        connect(widget, &QToolButton::clicked, this,
                [this, button] { TApplication::run([this, button] { press(button); }); });
    }
    connect(&engine_, &PlayerEngine::modeChanged, this, &TMediaPlayer::showMode);
    connect(&engine_, &PlayerEngine::notified, this, &TMediaPlayer::notified);
    // The control starts disabled, and showMode() sets only the buttons' own state, so they stay
    // grey until the control itself is enabled.
    setEnabled(false);
    // The engine signals later modes; the one it starts in has to be fetched.
    showMode(engine_.mode());
}

// Closing a sound emits modeChanged(), which runs showMode(), so it is done here while the buttons
// still exist.
TMediaPlayer::~TMediaPlayer() { engine_.closeSound(); }

void TMediaPlayer::setFileName(const QString& fileName) {
    engine_.setFileName(QFile::encodeName(fileName).toStdString());
}

QString TMediaPlayer::fileName() const {
    return QFile::decodeName(QByteArray::fromStdString(engine_.filePath()));
}

void TMediaPlayer::showMode(DeviceMode mode) {
    const ButtonStates states = buttonStatesFor(mode);
    for (const PlayerButton button : kPlayerButtons)
        buttons_[indexOf(button)]->setEnabled(states.active(button));
    // Sent after the buttons are set, so that a listener asking buttonActive() gets the new state.
    emit modeChanged();
}

bool TMediaPlayer::buttonActive(PlayerButton button) const {
    // Whether automatic enabling has the button active, whatever the control's own Enabled says.
    return buttons_[indexOf(button)]->isEnabledTo(this);
}

QWidget* TMediaPlayer::buttonWidget(PlayerButton button) const { return buttons_[indexOf(button)]; }

QSize TMediaPlayer::sizeHint() const { return {85, 24}; }

void TMediaPlayer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            // Sent even when the marked button is greyed: the engine decides from its mode what
            // the press does.
            TApplication::run([this] { press(focused_); });
            break;
        case Qt::Key_Left:
            moveFocus(-1);
            break;
        case Qt::Key_Right:
            moveFocus(+1);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TMediaPlayer::focusButton(PlayerButton button) {
    focused_ = button;
    setFocus(Qt::MouseFocusReason);
    // Needed when the control already had the focus: setFocus() then brings no focusInEvent() to
    // move the frame.
    markFocus();
}

void TMediaPlayer::moveFocus(int step) {
    const int last = static_cast<int>(kPlayerButtons.size()) - 1;
    // Stops at either end instead of wrapping: Right on Stop (index 2) gives 3, clamped back to 2.
    focused_ = kPlayerButtons[static_cast<std::size_t>(
        std::clamp(static_cast<int>(indexOf(focused_)) + step, 0, last))];
    markFocus();
}

void TMediaPlayer::markFocus() {
    for (const PlayerButton button : kPlayerButtons)
        buttons_[indexOf(button)]->setMarked(hasFocus() && button == focused_);
}

void TMediaPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int count = static_cast<int>(buttons_.size());
    for (int i = 0; i < count; ++i) {
        // Both edges are worked out from the full width, so rounding leaves no gap: a width of 85
        // gives lefts 0, 28 and 56 and widths 28, 28 and 29.
        const int left = width() * i / count;
        buttons_[static_cast<std::size_t>(i)]->setGeometry(
            left, 0, width() * (i + 1) / count - left, height());
    }
}

void TMediaPlayer::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    markFocus();
}

void TMediaPlayer::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The marked button stays in `focused_`, so the frame returns to it when the focus does.
    markFocus();
}

}  // namespace kesh
