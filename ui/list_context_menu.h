#pragma once

#include <QMenu>
#include <QObject>
#include <QString>

class QAction;

namespace kesh {

class TListBox;

// The list's context menu (a right click, or the Menu key, on the list): the one place where the
// window's actions on the list's lines are added, each by the part that owns it. Empty, it does
// not show.
class ListContextMenu : public QObject {
    Q_OBJECT
public:
    explicit ListContextMenu(TListBox& list);

    // A checkable item, unchecked: the caller reads and follows it.
    QAction* addCheckable(const QString& text);
    // An item that runs `command` through the application's handler, as the window's commands.
    QAction* addCommand(const QString& text, std::function<void()> command);

    QMenu& menu() { return menu_; }

private:
    void showAt(const QPoint& at);

    TListBox& list_;
    QMenu menu_;
};

}  // namespace kesh
