#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace kesh {

// Controls that Qt already provides as the window needs them.
using TButton = QPushButton;
using TLabel = QLabel;
using TMainMenu = QMenuBar;
using TMenuItem = QAction;  // an entry of a drop-down menu
using TSubMenu = QMenu;     // a drop-down menu of the menu bar

}  // namespace kesh
