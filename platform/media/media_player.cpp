#include "platform/media/media_player.h"

#include <QFile>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/forms/application.h"
#include "platform/media/mci_error.h"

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

std::size_t indexOf(PlayerButton button) { return static_cast<std::size_t>(button); }

}  // namespace

// One of the player's buttons. It never takes the keyboard focus itself: the player has it and
// marks the button it would press.
class PlayerButtonWidget : public QToolButton {
public:
    PlayerButtonWidget(TMediaPlayer* player, PlayerButton button)
        : QToolButton(player), player_(player), button_(button) {
        const ButtonLook look = lookOf(button);
        setFocusPolicy(Qt::NoFocus);
        setIcon(style()->standardIcon(look.icon));
        setAccessibleName(QString::fromLatin1(look.name));
        setToolTip(QString::fromLatin1(look.name));
        setObjectName(QString::fromLatin1(look.name));
        connect(this, &QToolButton::clicked, player, [this] { player_->clicked(button_); });
    }

protected:
    // Greyed buttons receive no mouse events at all, so only an active button gets here.
    void mousePressEvent(QMouseEvent* event) override {
        player_->focused_ = button_;
        player_->setFocus(Qt::MouseFocusReason);
        player_->repaintButtons();
        QToolButton::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (player_->hasFocus() && player_->focused_ == button_) {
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
    TMediaPlayer* player_;
    PlayerButton button_;
};

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : QWidget(parent), device_([this](unsigned generation) {
          // On the device's feeder thread: only hand the notice over to the window's thread. The
          // generation goes through a mailbox under a lock of our own, and the post names a slot
          // rather than carrying a functor: Qt's event queue synchronises through futexes a
          // thread checker cannot see, so data that crossed only through it would look raced.
          // Posting under the lock orders the event's allocation before the reader's lock.
          const std::lock_guard mailbox(endNoticesLock_);
          endNotices_.push_back(generation);
          QMetaObject::invokeMethod(this, "deliverEndNotices", Qt::QueuedConnection);
      }) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Media player"));
    for (const PlayerButton button : kPlayerButtons)
        buttons_[indexOf(button)] = new PlayerButtonWidget(this, button);
    setEnabled(false);
    updateButtons();
}

TMediaPlayer::~TMediaPlayer() { device_.close(); }

void TMediaPlayer::setFileName(const QString& fileName) {
    fileName_ = QFile::encodeName(fileName).toStdString();
}

QString TMediaPlayer::fileName() const {
    return QFile::decodeName(QByteArray::fromStdString(fileName_));
}

void TMediaPlayer::close() {
    if (device_.mode() == DeviceMode::NotOpen) return;
    device_.close();
    commandSent();
}

void TMediaPlayer::open() {
    device_.close();
    try {
        device_.open(fileName_);
    } catch (...) {
        updateButtons();
        throw;
    }
    commandSent();
}

void TMediaPlayer::press(PlayerButton button) {
    if (device_.mode() == DeviceMode::NotOpen) throw EMCIDeviceError("No MCI device open");
    switch (button) {
        case PlayerButton::Play:
            if (device_.mode() == DeviceMode::Paused) {
                device_.resume();
            } else if (device_.mode() == DeviceMode::Stopped) {
                if (device_.positionFrames() >= device_.lengthFrames()) device_.seek(0);
                device_.play();
            }
            break;
        case PlayerButton::Pause:
            if (device_.mode() == DeviceMode::Playing)
                device_.pause();
            else
                device_.resume();
            break;
        case PlayerButton::Stop:
            device_.stop();
            break;
    }
    commandSent();
}

void TMediaPlayer::clicked(PlayerButton button) {
    // As Space does: a press that fails (an output that cannot be opened again) says why.
    TApplication::run([this, button] { press(button); });
}

void TMediaPlayer::commandSent() {
    updateButtons();
    // A notice asked for completes with the command; it does what automatic enabling did.
    if (std::exchange(notify_, false))
        QMetaObject::invokeMethod(
            this, [this] { TApplication::run([this] { noticeArrived(); }); }, Qt::QueuedConnection);
}

void TMediaPlayer::deliverEndNotices() {
    std::vector<unsigned> arrived;
    {
        const std::lock_guard mailbox(endNoticesLock_);
        arrived.swap(endNotices_);
    }
    for (const unsigned generation : arrived)
        TApplication::run([this, generation] { soundEnded(generation); });
}

void TMediaPlayer::soundEnded(unsigned generation) {
    // A notice that another playback or another sound overtook is dropped.
    if (device_.soundEnded(generation)) noticeArrived();
}

void TMediaPlayer::noticeArrived() {
    updateButtons();
    emit notified();
}

void TMediaPlayer::updateButtons() {
    const ButtonStates states = buttonStatesFor(device_.mode());
    for (const PlayerButton button : kPlayerButtons)
        buttons_[indexOf(button)]->setEnabled(states.active(button));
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

void TMediaPlayer::moveFocus(int step) {
    const int last = static_cast<int>(kPlayerButtons.size()) - 1;
    focused_ = kPlayerButtons[static_cast<std::size_t>(
        std::clamp(static_cast<int>(indexOf(focused_)) + step, 0, last))];
    repaintButtons();
}

void TMediaPlayer::repaintButtons() {
    for (QWidget* button : buttons_) button->update();
}

void TMediaPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int count = static_cast<int>(buttons_.size());
    for (int i = 0; i < count; ++i) {
        const int left = width() * i / count;
        buttons_[static_cast<std::size_t>(i)]->setGeometry(
            left, 0, width() * (i + 1) / count - left, height());
    }
}

void TMediaPlayer::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    repaintButtons();
}

void TMediaPlayer::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    repaintButtons();
}

}  // namespace kesh
