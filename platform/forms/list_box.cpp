#include "platform/forms/list_box.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "platform/forms/tooltip_picture.h"

namespace kesh {

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    // Lines are dragged out of the list, never into it or within it.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt emits this only for a double-click whose two presses were on the same line.
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (doubleClickButton_ == Qt::LeftButton) emit lineChosen();
    });
}

std::optional<int> TListBox::itemIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return std::nullopt;
    return selected.front().row();
}

bool TListBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && lineHint_) {
        QListWidgetItem* line = itemAt(static_cast<QHelpEvent*>(event)->pos());
        if (line && !line->data(Qt::ToolTipRole).isValid()) {
            const QString hint = lineHint_(row(line));
            if (!hint.isEmpty()) line->setToolTip(hint);
        }
    }
    // Qt shows the line's tooltip.
    const bool handled = QListWidget::viewportEvent(event);
    if (event->type() == QEvent::ToolTip) {
        QListWidgetItem* line = itemAt(static_cast<QHelpEvent*>(event)->pos());
        const int shown = line && QToolTip::isVisible() ? row(line) : -1;
        if (shown != tipLine_) tipGone();
        tipLine_ = shown;
        if (tipLine_ >= 0) {
            // Told when it hides, as Qt hides it when the pointer leaves.
            if (QWidget* tip = shownToolTip()) tip->installEventFilter(this);
            if (linePicture_) setToolTipPicture(linePicture_(tipLine_));
        }
    }
    return handled;
}

bool TListBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->objectName() == QLatin1String("qtooltip_label"))
        tipGone();
    return QListWidget::eventFilter(watched, event);
}

void TListBox::tipGone() {
    if (tipLine_ < 0) return;
    const int line = tipLine_;
    tipLine_ = -1;
    emit lineTipGone(line);
}

void TListBox::showLinePicture(int line, const QPixmap& picture) {
    // The tooltip on the screen may since have become another widget's.
    const QListWidgetItem* shown = line == tipLine_ ? item(line) : nullptr;
    if (shown && QToolTip::isVisible() && QToolTip::text() == shown->toolTip())
        setToolTipPicture(picture);
}

void TListBox::forgetLineHint(int line) {
    if (QListWidgetItem* shown = item(line)) shown->setData(Qt::ToolTipRole, QVariant());
}

std::optional<int> TListBox::lineAt(const QWidget& widget, QPoint at) const {
    const QPoint inside = viewport()->mapFrom(&widget, at);
    if (!viewport()->rect().contains(inside)) return std::nullopt;
    const QListWidgetItem* line = itemAt(inside);
    if (!line) return std::nullopt;
    return row(line);
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A key held down repeats; the line is chosen once.
        if (!event->isAutoRepeat()) emit lineChosen();
        return;
    }
    // The keys of a context menu: the platform may send one for the Menu key too, which then
    // goes to the menu already open.
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        const QListWidgetItem* line = currentItem();
        emit customContextMenuRequested(line ? visualItemRect(line).center()
                                             : viewport()->rect().center());
        return;
    }
    if (event == QKeySequence::Copy) {
        // In place of Qt's copy of the line's text.
        if (!event->isAutoRepeat()) emit copyPressed();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    doubleClickButton_ = event->button();
    QListWidget::mouseDoubleClickEvent(event);
    doubleClickButton_ = Qt::NoButton;
}

void TListBox::startDrag(Qt::DropActions) {
    // The pressed line is the selected one: a press selects its line.
    if (const std::optional<int> line = itemIndex()) emit lineDragged(*line);
}

}  // namespace kesh
