#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "tests/gui/support/modal_driver.h"

// A modal window that no driver waits for would block the test until CTest's timeout with no
// check printed. The guard closes it at once and fails the running test with its text.
class UnexpectedModalGuard {
public:
    UnexpectedModalGuard() {
        QObject::connect(&timer_, &QTimer::timeout, [] { closeUnexpected(); });
        timer_.start(25);
    }

private:
    static void closeUnexpected() {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible() || ExpectedModals::expected(window)) return;
        QString text = window->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(window))
            text += QStringLiteral(": ") + box->text();
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
        QTest::qFail(qPrintable(QStringLiteral("unexpected modal window ") + text), __FILE__,
                     __LINE__);
    }

    QTimer timer_;
};
