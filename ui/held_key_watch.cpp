/*
 * Filters the widget's events to follow one key at a time, and signals once when it is let go.
 */
#include "ui/held_key_watch.h"

#include <QKeyEvent>
#include <QWidget>

namespace kesh {

HeldKeyWatch::HeldKeyWatch(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }

bool HeldKeyWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A second key pressed meanwhile takes the first one's place, whose release then
            // matches nothing.
            if (!key->isAutoRepeat()) key_ = key->key();
            break;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && key->key() == key_) letGo();
            break;
        }
        case QEvent::FocusOut:
            letGo();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void HeldKeyWatch::letGo() {
    if (key_ == 0) return;
    // Cleared before the signal, so that held() is already false for its receivers.
    key_ = 0;
    emit released();
}

}  // namespace kesh
