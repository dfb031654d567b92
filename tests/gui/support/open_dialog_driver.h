#pragma once

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "tests/gui/support/modal_driver.h"
#include "ui/form1.h"

// Enters `path` as the file name of the open dialog that `open` shows and presses its Open button.
inline bool typeIntoOpenDialog(const std::function<void()>& open, const QString& path) {
    ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!buttons || !buttons->button(QDialogButtonBox::Open)) return;
        // The dialog lists its folder in the background and, once the list is there, selects
        // the file it was started with, which rewrites the name field: typing waits for that.
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (model) {
            (void)QTest::qWaitFor([&] {
                const QModelIndex folder = model->index(dialog->directory().absolutePath());
                return !model->canFetchMore(folder) && model->rowCount(folder) > 0;
            });
            QCoreApplication::processEvents();
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        edit->setText(path);
        buttons->button(QDialogButtonBox::Open)->click();
    });
    open();
    // A dialog raised from a queued event needs the loop to run for it.
    return QTest::qWaitFor([&] { return driver.handled(); });
}

// Opens the pack at `path` through the menu and the real open dialog.
inline bool openPackThroughDialog(kesh::TForm1& form, const std::string& path) {
    return typeIntoOpenDialog([&] { form.Abrir1->trigger(); }, QString::fromStdString(path));
}
