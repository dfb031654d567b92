#pragma once

class QApplication;

namespace kesh {

// The program's icon, on every window and the taskbar, and the desktop entry it belongs to.
void setProgramIdentity(QApplication& application);

}  // namespace kesh
