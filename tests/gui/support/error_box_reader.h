#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <functional>

#include "modal_driver.h"

// What an error box showed.
struct ShownErrorBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Runs `action`, reads the error box it shows and presses its OK button.
inline ShownErrorBox errorBoxShownBy(const std::function<void()>& action) {
    ShownErrorBox seen;
    ModalDriver<QMessageBox> driver([&seen](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    });
    action();
    // A box raised from a queued event needs the loop to run for it.
    for (int i = 0; i < 500 && !driver.handled(); ++i) QTest::qWait(10);
    seen.shown = driver.handled();
    return seen;
}
