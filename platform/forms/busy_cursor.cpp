/*
 * Keeps at most one override cursor of its own on Qt's stack.
 */
#include "platform/forms/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kesh {

namespace {
bool shown = false;
}

void setBusyCursor(bool busy) {
    // Qt stacks override cursors, so a second push would need a second restore.
    if (busy == shown) return;
    shown = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

bool busyCursorShown() { return shown; }

}  // namespace kesh
