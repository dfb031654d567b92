#include "list_box.h"

#include <QHelpEvent>

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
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
    return QListWidget::viewportEvent(event);
}
