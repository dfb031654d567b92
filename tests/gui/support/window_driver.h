#pragma once

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "audio_pack.h"
#include "form1.h"
#include "modal_driver.h"
#include "program_state.h"
#include "temp_folder.h"

// The program's window, shown offscreen, with its program folder inside a temporary folder
// ("program/" under it, so that a test can see that nothing lands beside it).
struct KeshWindow {
    KeshWindow() {
        std::filesystem::create_directory(folder.path() / "program");
        setProgramFolder(programFolder());
        form.show();
    }

    std::string programFolder() const { return folder.withSeparator() + "program/"; }
    std::string inProgram(const std::string& name) const { return programFolder() + name; }

    TempFolder folder;
    TForm1 form;
};

// Runs `action` through the event loop, as a user's click would arrive, so that an error it ends
// with goes to the application's handler.
template <typename Object, typename Action>
void postToLoop(Object* context, Action action) {
    QMetaObject::invokeMethod(context, action, Qt::QueuedConnection);
}

// Enters `path` as the file name of the open dialog that `open` shows and presses its Open button.
inline bool typeIntoOpenDialog(const std::function<void()>& open, const QString& path) {
    ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!buttons || !buttons->button(QDialogButtonBox::Open)) return;
        // The dialog lists its folder in the background and, once the list is there, selects
        // the file it was started with, which rewrites the name field: typing waits for that.
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (model) {
            // Types after at most the wait's five seconds either way: a folder with nothing to
            // list never fills.
            static_cast<void>(QTest::qWaitFor([&] {
                const QModelIndex folder = model->index(dialog->directory().absolutePath());
                return !model->canFetchMore(folder) && model->rowCount(folder) > 0;
            }));
            QCoreApplication::processEvents();
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        edit->setText(path);
        buttons->button(QDialogButtonBox::Open)->click();
    });
    open();
    for (int i = 0; i < 500 && !driver.handled(); ++i) QTest::qWait(10);
    return driver.handled();
}

// Opens the pack at `path` through the menu and the real open dialog.
inline bool openPackThroughDialog(TForm1& form, const std::string& path) {
    return typeIntoOpenDialog([&] { form.Abrir1->trigger(); }, QString::fromStdString(path));
}
