#pragma once

#include <QGuiApplication>
#include <QMetaObject>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "pack/audio_pack.h"
#include "pack/pack_session.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/open_dialog_driver.h"
#include "tests/gui/support/sound_pack.h"
#include "tests/support/temp_folder.h"
#include "ui/form1.h"

// Runs `action` through the event loop, as a user's click would arrive, so that an error it ends
// with goes to the application's handler.
template <typename Object, typename Action>
void postToLoop(Object* context, Action action) {
    QMetaObject::invokeMethod(context, action, Qt::QueuedConnection);
}

// The list's lines, top to bottom.
inline QStringList listLines(const kesh::TListBox& list) {
    QStringList all;
    for (int i = 0; i < list.count(); ++i) all << list.item(i)->text();
    return all;
}

// The program's window, shown offscreen, as a new run of the program has it. Once the window has
// computed its program folder, the folder is moved into a temporary folder ("program/" under it,
// so that a test can see that nothing lands beside it).
struct KeshWindow {
    KeshWindow() : computedProgramFolder(session.programFolder()) {
        std::filesystem::create_directory(folder.path() / "program");
        session.setProgramFolder(programFolder());
        QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                         [this](const QString& title) { titlesShown << seenWith(title); });
        form.show();
    }

    std::string programFolder() const { return folder.withSeparator() + "program/"; }
    std::string inProgram(const std::string& name) const { return programFolder() + name; }

    // With no window manager, closing a dialog hands the activation back to nobody.
    bool activate() {
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }

    // `title` with the cursor and the player as the user sees them now.
    QString seenWith(const QString& title) const {
        const char* cursor = QGuiApplication::overrideCursor() ? "hourglass" : "normal cursor";
        const char* player = form.MediaPlayer1->isEnabled() ? "player enabled" : "player disabled";
        return title + QStringLiteral(" | %1 | %2").arg(cursor, player);
    }

    TempFolder folder;
    // What the program gives its window.
    kesh::PackSession session;
    kesh::TForm1 form{session};
    // The program folder as the window computed it.
    std::string computedProgramFolder;
    // Each title the window took, with the cursor and the player as they were at that moment:
    // "Done. | normal cursor | player enabled".
    QStringList titlesShown;
};

// How PackWindow lays out its pack.
struct PackSetup {
    // Changes the sound pack's records before the pack is opened.
    std::function<void(SoundPack&)> adjust = nullptr;
    // Where the pack lies, inside the temporary folder.
    std::string at = "sounds.wad";
    // Opened, or only written.
    bool open = true;
};

// The window with the sound pack (sound_pack.h) opened through the menu and the open dialog, and
// what a user does with it.
struct PackWindow : KeshWindow {
    PackWindow() : PackWindow(PackSetup{}) {}
    explicit PackWindow(const PackSetup& setup) : packPath(folder.file(setup.at)), pack(packPath) {
        if (setup.adjust) {
            setup.adjust(pack);
            pack.builder.write(packPath);
        }
        if (setup.open)
            opened = openPackThroughDialog(form, packPath) && form.ListBox1->count() == 123;
    }

    void select(int line) { form.ListBox1->setCurrentRow(line); }
    // Selects `line` and clicks "Estrai".
    void preview(int line) {
        select(line);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    }
    // Selects `line` and chooses "Salvare " in the menu.
    void save(int line) {
        select(line);
        form.SalvarComo1->trigger();
    }
    // Runs `command` from the event loop, as a user's action arrives, and reads the error box
    // it shows; `whileShown` runs while the box is up.
    ShownErrorBox failing(const std::function<void()>& command,
                          const std::function<void()>& whileShown = {}) {
        return errorBoxShownBy([&] { postToLoop(&form, command); }, whileShown);
    }

    bool previewFileHolds(int entry) const {
        const std::string file = inProgram("tempo.wav");
        return std::filesystem::exists(file) && readWholeFile(file) == pack.entryBytes(entry);
    }

    std::string packPath;
    SoundPack pack;
    bool opened = false;
};
