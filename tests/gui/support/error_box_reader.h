#pragma once

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <functional>

#include "tests/gui/support/modal_driver.h"

// What an error box showed, read while it was on the screen.
struct ShownErrorBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // The program showed the hourglass over its windows while the box was up.
    bool busyCursor = false;
    // The window the box stands over.
    QWidget* parent = nullptr;
};

// Runs `action`, reads the error box it shows and presses its OK button. `whileShown` runs while
// the box is up, for whatever else a test reads at that moment.
inline ShownErrorBox errorBoxShownBy(const std::function<void()>& action,
                                     const std::function<void()>& whileShown = {}) {
    ShownErrorBox seen;
    ModalDriver<QMessageBox> driver([&seen, &whileShown](QMessageBox* box) {
        seen.parent = box->parentWidget();
        if (whileShown) whileShown();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.busyCursor = QGuiApplication::overrideCursor() != nullptr;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    });
    action();
    // A box raised from a queued event needs the loop to run for it.
    seen.shown = QTest::qWaitFor([&] { return driver.handled(); });
    return seen;
}
