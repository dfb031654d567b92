/*
 * Installs an event filter that turns an unmodified Enter press into a click on the button.
 */
#include "platform/forms/enter_presses_button.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace kesh {

namespace {

class EnterPressesButton : public QObject {
public:
    // The button is the parent, so the filter is deleted with it and the reference stays valid.
    explicit EnterPressesButton(QAbstractButton& button) : QObject(&button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter or
        // Shift+Enter goes on to the button.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        // A key held down repeats; the button is pressed once.
        if (!key->isAutoRepeat()) button_.click();
        return true;
    }

private:
    QAbstractButton& button_;
};

}  // namespace

void pressOnEnter(QAbstractButton& button) {
    button.installEventFilter(new EnterPressesButton(button));
}

}  // namespace kesh
