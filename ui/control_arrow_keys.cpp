/*
 * Filters a widget's events and gives Ctrl with an arrow key to a callback instead of the widget.
 * The filter is the widget's child, so it is destroyed with it.
 */
#include "ui/control_arrow_keys.h"

#include <QKeyEvent>
#include <QWidget>
#include <utility>

namespace kesh {

ControlArrowKeys::ControlArrowKeys(QWidget& widget, std::function<void(int key)> pressed)
    : QObject(&widget), pressed_(std::move(pressed)) {
    widget.installEventFilter(this);
}

bool ControlArrowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                       key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    // The keypad flag is masked out so that keypad arrows count too; Ctrl+Shift still fails the
    // comparison.
    if (!arrow || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return QObject::eventFilter(watched, event);
    pressed_(key->key());
    return true;
}

}  // namespace kesh
