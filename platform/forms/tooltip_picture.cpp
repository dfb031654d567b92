#include "platform/forms/tooltip_picture.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QScreen>
#include <algorithm>

namespace kesh {

namespace {

// Qt's tooltip is a label of its own, found by the name its style sheets know it by.
QLabel* shownToolTipLabel() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
            return qobject_cast<QLabel*>(window);
    }
    return nullptr;
}

constexpr const char* kPictureName = "toolTipPicture";

// Qt placed the tooltip for its text alone, below the pointer or, where that does not fit, just
// above it. Grown or shrunk, it is kept on the screen and beside the pointer, never over it:
// above it when it no longer fits below.
void keepClearOfThePointer(QWidget& tip) {
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    const QRect room = (screen ? screen : tip.screen())->availableGeometry();
    QRect shown = tip.geometry();
    // Qt puts it a few pixels right or left of the pointer.
    const bool beside = pointer.x() >= shown.left() - 8 && pointer.x() <= shown.right() + 8;
    const bool over = beside && shown.top() <= pointer.y() && pointer.y() <= shown.bottom();
    if (over || shown.bottom() > room.bottom()) shown.moveBottom(pointer.y() - 9);
    if (shown.right() > room.right()) shown.moveRight(room.right());
    shown.moveTopLeft({std::max(shown.left(), room.left()), std::max(shown.top(), room.top())});
    if (shown.topLeft() != tip.pos()) tip.move(shown.topLeft());
}

}  // namespace

QWidget* shownToolTip() { return shownToolTipLabel(); }

void setToolTipPicture(const QPixmap& picture) {
    QLabel* tip = shownToolTipLabel();
    if (!tip) return;
    auto* shown = tip->findChild<QLabel*>(QLatin1String(kPictureName));
    if (picture.isNull()) {
        if (!shown) return;
        delete shown;
        tip->setContentsMargins(0, 0, 0, 0);
        tip->setMinimumWidth(0);
    } else {
        if (!shown) {
            shown = new QLabel(tip);
            shown->setObjectName(QLatin1String(kPictureName));
        }
        const QSize size = picture.deviceIndependentSize().toSize();
        const int margin = tip->margin();
        shown->setPixmap(picture);
        shown->setGeometry(margin, margin, size.width(), size.height());
        shown->show();
        // The text goes below the picture.
        tip->setContentsMargins(0, size.height() + margin, 0, 0);
        tip->setMinimumWidth(size.width() + 2 * margin);
    }
    tip->resize(tip->sizeHint().expandedTo(tip->minimumSize()));
    keepClearOfThePointer(*tip);
}

QPixmap toolTipPicture() {
    QLabel* tip = shownToolTipLabel();
    if (!tip) return {};
    const auto* shown = tip->findChild<QLabel*>(QLatin1String(kPictureName));
    return shown ? shown->pixmap() : QPixmap();
}

}  // namespace kesh
