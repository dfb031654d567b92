/*
 * Tests the main window the way a user meets it: its stored geometry and texts, its keyboard
 * access, the opening of packs through the real dialog, and the ways of leaving. Each test builds
 * its own window with its own temporary folder. The open dialog is modal, so a test sets up a
 * ModalDriver before the action that shows the dialog, lets the callback note what it sees, and
 * compares after the dialog is gone. The test of the entry commands crosses a table of states with
 * a table of commands, and compares the window, files and player before and after each pair.
 */
#include <QAccessible>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>

#include "pack/pack_format.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/pack_builder.h"
#include "ui/program_start.h"

using namespace kesh;

namespace {

void writeNamedPack(const std::string& path, const std::string& prefix) {
    PackBuilder pack;
    for (int i = 0; i < pack_format::kRecordCount; ++i)
        pack.record(i, prefix + std::to_string(i), 0, 0);
    pack.write(path);
}

// Where the user may be when choosing an entry command that must do nothing: there is no line
// that is selected and has data.
struct NoEntryChosen {
    // Labels the test row, together with the command's name.
    const char* name;
    // Whether the window is built with a pack opened; the test also checks that the open went that
    // way.
    bool packOpen;
    // Brings the window from its freshly built state to the wanted one. The default does nothing,
    // for states that building the window already reaches.
    std::function<void(PackWindow&)> reach = [](PackWindow&) {};
};

// The table is a static local, so references to its rows and their names stay valid while the test
// functions pass indexes into it around.
const std::vector<NoEntryChosen>& noEntryChosen() {
    static const std::vector<NoEntryChosen> states = {
        {"no pack open", false},
        {"no line selected", true},
        // As the keyboard focus leaves a line: current, drawn with the focus frame, but not
        // selected.
        {"current line not selected", true,
         [](PackWindow& on) {
             const QModelIndex first = on.form.ListBox1->model()->index(0, 0);
             // NoUpdate moves the current index and leaves the selection alone. A plain
             // setCurrentRow would select the line too, and the row would no longer test what it
             // names.
             on.form.ListBox1->selectionModel()->setCurrentIndex(first,
                                                                 QItemSelectionModel::NoUpdate);
         }},
        {"selection cleared after a preview", true,
         [](PackWindow& on) {
             // The preview loads the player and writes the preview file, so this row also shows
             // that a command without a selection leaves a loaded sound alone.
             on.preview(1);
             on.form.ListBox1->clearSelection();
         }},
        {"selected line without data", true, [](PackWindow& on) { on.select(2); }},
    };
    return states;
}

// One way for the user to ask for something to be done with the chosen entry; the name serves only
// as a label.
struct EntryCommand {
    const char* name;
    std::function<void(TForm1&)> choose;
};

// The button and the list get real mouse and key events, while the menu item is triggered
// directly.
const std::vector<EntryCommand>& entryCommands() {
    static const std::vector<EntryCommand> commands = {
        {"Estrai", [](TForm1& form) { QTest::mouseClick(form.Button1, Qt::LeftButton); }},
        {"Salvare", [](TForm1& form) { form.SalvarComo1->trigger(); }},
        {"Enter on the list", [](TForm1& form) { QTest::keyClick(form.ListBox1, Qt::Key_Return); }},
    };
    return commands;
}

}  // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void windowShowsItsStoredLayout() {
        KeshWindow window;
        TForm1& form = window.form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Kesh"));
        QCOMPARE(form.scaleFactor(), 1.0);
        // The frame is settled by the window system, so the outer geometry is polled after the
        // window is exposed instead of being read at once.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Position and size are the outer ones, frame included.
        QTRY_COMPARE(form.frameGeometry(), QRect(192, 121, 446, 263));
        QCOMPARE(form.font().pixelSize(), 10);

        // From here on geometry() is relative to the parent widget, unlike the frame's position on
        // the screen above.
        QCOMPARE(form.ListBox1->geometry(), QRect(26, 33, 391, 104));
        QCOMPARE(form.ListBox1->count(), 0);
        QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(form.Button1->geometry(), QRect(179, 142, 60, 20));
        QCOMPARE(form.Button1->text(), QStringLiteral("Estrai"));
        QCOMPARE(form.MediaPlayer1->geometry(), QRect(172, 181, 85, 24));
        QVERIFY(!form.MediaPlayer1->isEnabled());
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        QCOMPARE(form.Label1->geometry(), QRect(104, 13, 198, 13));
        QVERIFY(form.Label1->font().bold());
        QCOMPARE(form.Label1->font().pixelSize(), 11);
        QVERIFY(!form.Label1->text().isEmpty());
    }

    // The window computes its program folder from where its executable lies.
    void programFolderIsTheExecutablesFolder() {
        KeshWindow window;
        // On Linux this link names the running executable. Its parent path has no trailing slash,
        // so one is added before comparing: an executable /x/tests/run would give "/x/tests/".
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
        QCOMPARE(QString::fromStdString(window.computedProgramFolder),
                 QString::fromStdString(exe.parent_path().string() + "/"));
    }

    void menuHoldsItsItemsInOrder() {
        KeshWindow window;
        TForm1& form = window.form;
        QCOMPARE(form.menuBar(), form.MainMenu1);
        QCOMPARE(form.MainMenu1->actions().size(), 1);
        QCOMPARE(form.MainMenu1->actions().front(), form.File1->menuAction());
        QCOMPARE(form.File1->title(), QStringLiteral("&Archivio"));
        const QList<QAction*> items = form.File1->actions();
        // This compares the action pointers in order, so an added, missing or swapped item fails
        // here.
        QCOMPARE(items, (QList<QAction*>{form.Abrir1, form.SalvarComo1, form.N1, form.Salir1}));
        QCOMPARE(form.Abrir1->text(), QStringLiteral("&Apri"));
        QCOMPARE(form.Abrir1->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
        // The trailing space belongs to the text.
        QCOMPARE(form.SalvarComo1->text(), QStringLiteral("Salvare "));
        QVERIFY(form.SalvarComo1->shortcut().isEmpty());
        QVERIFY(form.N1->isSeparator());
        QCOMPARE(form.Salir1->text(), QStringLiteral("&Uscire"));
        QCOMPARE(form.Salir1->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    }

    void tabWalksListButtonAndPlayer() {
        KeshWindow window;
        TForm1& form = window.form;
        // The application has a focus widget only while one of its windows is active; without this
        // wait the comparisons below could meet a null pointer.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.ListBox1->setFocus();
        QTest::keyClick(form.ListBox1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Button1);
        // The disabled player is no tab stop yet.
        QTest::keyClick(form.Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.ListBox1);
        // Enabling the player is enough to make it the stop after the button. The focus is back on
        // the list by now, so the second round starts from there.
        form.MediaPlayer1->setEnabled(true);
        QTest::keyClick(form.ListBox1, Qt::Key_Tab);
        QTest::keyClick(form.Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.MediaPlayer1);
    }

    void everyControlHasAnAccessibleName() {
        KeshWindow window;
        TForm1& form = window.form;
        // The player's three buttons are listed beside the player itself, as assistive tools can
        // reach each of them separately.
        const QList<QWidget*> controls = {
            form.ListBox1,
            form.Button1,
            form.MediaPlayer1,
            form.Label1,
            form.MediaPlayer1->buttonWidget(PlayerButton::Play),
            form.MediaPlayer1->buttonWidget(PlayerButton::Pause),
            form.MediaPlayer1->buttonWidget(PlayerButton::Stop),
        };
        for (QWidget* control : controls) {
            // Qt keeps ownership of the interface, so it is not deleted here.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(control->objectName()));
        }
    }

    // The menu opens by its access key and its items by theirs.
    void menuWorksFromTheKeyboard() {
        KeshWindow window;
        TForm1& form = window.form;
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Set up before the keys are sent, since it has to reject the dialog that the menu item
        // brings up. No pack is opened.
        ModalDriver<QFileDialog> dialog([](QFileDialog* shown) { shown->reject(); });
        QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
        // The menu may take a moment to appear, and the item's key must not be sent before it has.
        QTRY_VERIFY(form.File1->isVisible());
        QTest::keyClick(form.File1, Qt::Key_A);
        QTRY_VERIFY(dialog.handled());

        // The dialog took the activation away. The next Alt+A needs the window active again.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(form.File1->isVisible());
        QTest::keyClick(form.File1, Qt::Key_U);
        QTRY_VERIFY(!form.isVisible());
    }

    void openDialogOffersPackFiles() {
        KeshWindow window;
        QString filter;
        QStringList filters;
        // This and the mode below start with values other than the expected ones, so a callback
        // that never ran could not pass the checks.
        bool hidesDetails = false;
        QFileDialog::FileMode mode = QFileDialog::Directory;
        ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
            filter = dialog->selectedNameFilter();
            filters = dialog->nameFilters();
            hidesDetails = dialog->testOption(QFileDialog::HideNameFilterDetails);
            mode = dialog->fileMode();
        });
        // Ctrl+A reaches the menu item also while the list has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window.form));
        window.form.ListBox1->setFocus();
        QTest::keyClick(window.form.ListBox1, Qt::Key_A, Qt::ControlModifier);
        // No polling is needed: the dialog runs inside the key's handling, so the click returns
        // only once the dialog has closed.
        QVERIFY(driver.handled());
        QCOMPARE(filters, QStringList{QStringLiteral("Vorlaine audio Pack file (*.wad)")});
        // The list shows the description alone.
        QCOMPARE(filter, QStringLiteral("Vorlaine audio Pack file"));
        QVERIFY(hidesDetails);
        QCOMPARE(mode, QFileDialog::AnyFile);
    }

    // Qt's own dialog, whatever the desktop: the one that takes a typed name of no file, and
    // whose filter matches the extension in any case.
    void openDialogIsQtsOwnAndOffersPacksInAnyCase() {
        KeshWindow window;
        // Three names match the filter in differing case. "notes.txt" has another extension, and
        // "wad" has no dot, so neither may be offered.
        for (const char* name : {"PACK.WAD", "Mixed.Wad", "plain.wad", "notes.txt", "wad"})
            writeWholeFile(window.folder.file(name), {});
        const QString folder = QString::fromStdString(window.folder.path().string());
        bool ownDialog = false;
        QStringList offered;
        ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
            ownDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
            dialog->setDirectory(folder);
            auto* model = dialog->findChild<QFileSystemModel*>();
            if (!model) return;
            const QModelIndex listed = model->index(folder);
            // The model fills in the background. If the wait runs out, the list of offered names
            // stays empty and the comparison below fails.
            if (!QTest::qWaitFor([&] { return model->rowCount(listed) >= 3; })) return;
            for (int row = 0; row < model->rowCount(listed); ++row)
                offered << model->fileName(model->index(row, 0, listed));
        });
        window.form.Abrir1->trigger();
        QVERIFY(driver.handled());
        QVERIFY(ownDialog);
        // Sorting makes the comparison independent of the model's order; capitals come before
        // small letters.
        offered.sort();
        // "program" is the window's program folder, offered because name filters hold back files
        // and not folders.
        QCOMPARE(offered, (QStringList{"Mixed.Wad", "PACK.WAD", "plain.wad", "program"}));
    }

    void openListsTheNamesWithNoLineSelected() {
        KeshWindow window;
        TForm1& form = window.form;
        writeNamedPack(window.folder.file("first.wad"), "first");
        writeNamedPack(window.folder.file("second.wad"), "second");

        QVERIFY(openPackThroughDialog(form, window.folder.file("first.wad")));
        QCOMPARE(form.ListBox1->count(), 123);
        QCOMPARE(form.ListBox1->item(0)->text(), QStringLiteral("first0"));
        QCOMPARE(form.ListBox1->item(122)->text(), QStringLiteral("first122"));
        QVERIFY(!form.ListBox1->itemIndex());
        // Opening sets no title.
        QVERIFY(window.titlesShown.isEmpty());

        // The dialog starts at the file chosen before.
        QStringList startedWith;
        ModalDriver<QFileDialog> peek(
            [&](QFileDialog* dialog) { startedWith = dialog->selectedFiles(); });
        form.Abrir1->trigger();
        QCOMPARE(startedWith, QStringList{QString::fromStdString(window.folder.file("first.wad"))});

        // Selects a line first, so that the second open has a selection to drop.
        form.ListBox1->setCurrentRow(5);
        QCOMPARE(form.ListBox1->itemIndex(), std::optional<int>(5));
        QVERIFY(openPackThroughDialog(form, window.folder.file("second.wad")));
        // The new names replace the old ones; had they been appended, the count would be 246.
        QCOMPARE(form.ListBox1->count(), 123);
        QCOMPARE(form.ListBox1->item(7)->text(), QStringLiteral("second7"));
        QVERIFY(!form.ListBox1->itemIndex());
    }

    void cancelledOpenKeepsTheList() {
        KeshWindow window;
        TForm1& form = window.form;
        writeNamedPack(window.folder.file("first.wad"), "first");
        QVERIFY(openPackThroughDialog(form, window.folder.file("first.wad")));
        const QStringList before = listLines(*form.ListBox1);

        ModalDriver<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
        form.Abrir1->trigger();
        QVERIFY(cancel.handled());
        QCOMPARE(listLines(*form.ListBox1), before);
        // The pack held by the session must survive as well as the lines on show.
        QCOMPARE(QString::fromStdString(window.session.pack().name(3)), QStringLiteral("first3"));
    }

    // As the program starts: a pack named on the command line opens once the window is up, and
    // the box telling why it cannot stands over the window.
    void startingWithAPackOpensItOverTheWindow() {
        KeshWindow window;
        writeNamedPack(window.folder.file("first.wad"), "first");
        startProgram(*TApplication::instance(), window.form, window.folder.file("first.wad"));
        QVERIFY(window.form.isVisible());
        QCOMPARE(window.form.ListBox1->count(), 0);  // not before the loop runs
        QTRY_COMPARE(window.form.ListBox1->count(), 123);
        QCOMPARE(window.form.ListBox1->item(3)->text(), QStringLiteral("first3"));

        const ShownErrorBox box = errorBoxShownBy([&] {
            startProgram(*TApplication::instance(), window.form, window.folder.file("missing.wad"));
        });
        // The window is local to this test while the application lives on, so the application must
        // let go of it. This stands before the comparisons because a failing one returns at once.
        TApplication::instance()->setMainForm(nullptr);
        QCOMPARE(box.text, QStringLiteral("File not found."));
        QCOMPARE(box.parent, &window.form);
        QCOMPARE(window.form.ListBox1->item(3)->text(), QStringLiteral("first3"));
    }

    // Without a selected line that has data an entry command does nothing at all: the title,
    // the cursor, the files and the player stay as they were.
    void entryCommandsNeedASelectedLineWithData_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("command");
        // Five states and three commands give 15 rows. The rows carry indexes because plain
        // integers need no metatype declaration.
        for (std::size_t s = 0; s < noEntryChosen().size(); ++s)
            for (std::size_t c = 0; c < entryCommands().size(); ++c)
                QTest::addRow("%s, %s", noEntryChosen()[s].name, entryCommands()[c].name)
                    << int(s) << int(c);
    }
    void entryCommandsNeedASelectedLineWithData() {
        QFETCH(int, state);
        QFETCH(int, command);
        const NoEntryChosen& where = noEntryChosen()[std::size_t(state)];
        PackWindow on({.open = where.packOpen});
        QCOMPARE(on.opened, where.packOpen);
        where.reach(on);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        // Taken after the state is reached, since a preview on the way there may itself change
        // titles, files and player.
        const QStringList titles = on.titlesShown;
        const auto files = folderSnapshot(on.folder.path());
        const bool enabled = player.isEnabled();
        const DeviceMode mode = player.mode();
        const QString loaded = player.fileName();
        const qint64 length = player.length();

        entryCommands()[std::size_t(command)].choose(on.form);
        QCOMPARE(on.titlesShown, titles);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(folderSnapshot(on.folder.path()), files);
        QCOMPARE(player.isEnabled(), enabled);
        QCOMPARE(player.mode(), mode);
        QCOMPARE(player.fileName(), loaded);
        QCOMPARE(player.length(), length);
        QCOMPARE(player.position(), 0);
    }

    // Each way out closes the window and so ends the message loop.
    void leavingEndsTheLoop_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Ctrl+X") << 0;
        QTest::newRow("&Uscire") << 1;
        QTest::newRow("close button") << 2;
    }
    void leavingEndsTheLoop() {
        QFETCH(int, way);
        KeshWindow window;
        QVERIFY(QTest::qWaitForWindowActive(&window.form));
        // The zero timer fires once the loop below is running; a request to quit made before
        // exec() would be lost.
        QTimer::singleShot(0, &window.form, [&] {
            if (way == 0) QTest::keyClick(&window.form, Qt::Key_X, Qt::ControlModifier);
            // The last item of the menu, which the menu's order makes "&Uscire".
            if (way == 1) window.form.File1->menuAction()->menu()->actions().back()->trigger();
            if (way == 2) window.form.windowHandle()->close();
        });
        // Should the window stay open, the loop is ended by force and the exit code tells.
        QTimer guard;
        // The guard is local, so it is gone when the test returns and cannot end the loop of a
        // later row.
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { qApp->exit(1); });
        guard.start(5000);
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!window.form.isVisible());
    }
};

KESH_GUI_TEST_MAIN(WindowTest)
#include "window_test.moc"
