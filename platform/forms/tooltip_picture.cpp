#include "tooltip_picture.h"

#include <QApplication>
#include <QLabel>

namespace {

// Qt's tooltip is a label of its own, found by the name its style sheets know it by.
QLabel* shownToolTip() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
            return qobject_cast<QLabel*>(window);
    }
    return nullptr;
}

constexpr const char* kPictureName = "toolTipPicture";

}  // namespace

void setToolTipPicture(const QPixmap& picture) {
    QLabel* tip = shownToolTip();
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
}

QPixmap toolTipPicture() {
    QLabel* tip = shownToolTip();
    if (!tip) return {};
    const auto* shown = tip->findChild<QLabel*>(QLatin1String(kPictureName));
    return shown ? shown->pixmap() : QPixmap();
}
