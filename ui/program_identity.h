#pragma once

class QApplication;

// The program's icon, on every window and the taskbar, and the desktop entry it belongs to.
void setProgramIdentity(QApplication& application);
