#pragma once

#include <QMenu>
#include <QObject>
#include <QString>
#include <functional>

class QAction;

namespace kesh {

class TListBox;

// The list's context menu (a right click, the Menu key or Shift+F10 on the list): the one place
// where the window's actions on the list's lines are added, each by the part that owns it.
// Empty, it does not show.
class ListContextMenu : public QObject {
    Q_OBJECT
public:
    explicit ListContextMenu(TListBox& list);

    // A checkable item, unchecked: the caller reads and follows it.
    QAction* addCheckable(const QString& text);
    // An item that runs `command` through the application's handler, as the window's commands.
    QAction* addCommand(const QString& text, std::function<void()> command);
    // An item of the window's own, which may also be the window's elsewhere (its shortcut).
    void add(QAction* action) { menu_.addAction(action); }
    void addSeparator() { menu_.addSeparator(); }

    QMenu& menu() { return menu_; }

private:
    void showAt(const QPoint& at);

    TListBox& list_;
    QMenu menu_;
};

}  // namespace kesh
