#pragma once

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <optional>

// What the window made of a drag: whether it would take it (else the pointer shows "no"), and
// as what.
struct DragAnswer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags `urls` over the middle of `target` (or `point` in it) and, when the window takes the
// drag, drops them there. The events go to the window, as the window system hands a drag to the
// program: an enter, a move, then the drop or a leave. Qt itself finds the widget under the pointer
// that takes drops. `actions` are what the drag's source allows; with Shift held the source
// proposes a move.
inline DragAnswer dragAndDrop(QWidget* target, const QList<QUrl>& urls,
                              Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                              Qt::KeyboardModifiers keys = Qt::NoModifier,
                              std::optional<QPoint> point = std::nullopt) {
    QWindow* window = target->window()->windowHandle();
    const QPoint at = target->mapTo(target->window(), point ? *point : target->rect().center());
    QMimeData data;
    data.setUrls(urls);

    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &enter);
    // As Qt's own drag handling does: what the enter took, the move starts with.
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, keys);
    if (enter.isAccepted() && (actions & enter.dropAction())) {
        move.setDropAction(enter.dropAction());
        move.accept();
    }
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted() || move.dropAction() == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return {};
    }
    QDropEvent drop(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &drop);
    if (!drop.isAccepted()) return {};
    return {true, drop.dropAction()};
}
