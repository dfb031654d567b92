#pragma once

class QAbstractButton;

namespace kesh {

// Enter (Return, or Enter on the keypad) presses `button` while it has the keyboard focus, as
// Space does: the desktop's way with a focused button. Qt does that only for a dialog's buttons.
void pressOnEnter(QAbstractButton& button);

}  // namespace kesh
