/*
 * Pops up the list's menu where the list asks for it; its commands run through TApplication::run.
 */
#include "ui/list_context_menu.h"

#include <QAction>
#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/list_box.h"

namespace kesh {

ListContextMenu::ListContextMenu(TListBox& list) : QObject(&list), list_(list), menu_(&list) {
    // Without this policy the list would not emit customContextMenuRequested, and showAt would not
    // be called.
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, &ListContextMenu::showAt);
}

QAction* ListContextMenu::addCheckable(const QString& text) {
    QAction* action = menu_.addAction(text);
    action->setCheckable(true);
    return action;
}

QAction* ListContextMenu::addCommand(const QString& text, std::function<void()> command) {
    QAction* action = menu_.addAction(text);
    connect(action, &QAction::triggered, this,
            [command = std::move(command)] { TApplication::run(command); });
    return action;
}

void ListContextMenu::showAt(const QPoint& at) {
    if (menu_.isEmpty()) return;
    // The point is in the viewport's coordinates, as for any scroll area. popup() returns without
    // waiting for a choice.
    menu_.popup(list_.viewport()->mapToGlobal(at));
}

}  // namespace kesh
