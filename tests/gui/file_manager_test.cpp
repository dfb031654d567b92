// Sounds handed to a real file manager, and a pack taken from one: the window on Qt's X11
// platform beside pcmanfm-qt, on an X server of their own managed by openbox (tests/x-session.sh),
// the pointer and keys moved and pressed by xdotool as a user would.
#include <QGuiApplication>
#include <QTest>
#include <filesystem>
#include <optional>

#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/gui/support/x_desktop.h"
#include "tests/support/folder_snapshot.h"

using namespace kesh;

class FileManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Both come with scripts/install-deps.sh: missing, the test fails rather than pass.
        QVERIFY2(installed("pcmanfm-qt"), "pcmanfm-qt is not installed (scripts/install-deps.sh)");
        QVERIFY2(installed("xdotool"), "xdotool is not installed (scripts/install-deps.sh)");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // Dropped on the file manager's folder, the line's sound lands there, byte for byte.
    void dragIntoTheFileManagerLandsTheSound() {
        ShownPackWindow on;
        QVERIFY(on.opened && on.exposed);
        const std::filesystem::path shelf = on.folder.path() / "shelf";
        std::filesystem::create_directory(shelf);
        FileManager manager(shelf);
        QVERIFY(manager.shown());

        dragWithThePointer(on.line(1), manager.emptyPlace());
        // pcmanfm-qt asks for the file at the drop, then offers "Copy here" in a menu.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(on.inProgram("long.wav")), 10000);
        QTest::qWait(500);
        pressKeys({"Down", "Return"});
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(shelf / "long.wav") &&
                                     readWholeFile(shelf / "long.wav") == on.pack.entryBytes(1),
                                 10000);
        QCOMPARE(readWholeFile(on.inProgram("long.wav")), on.pack.entryBytes(1));
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Ctrl+C on the list, then Paste (Ctrl+V) in the file manager.
    void copyThenPasteInTheFileManagerLandsTheSound() {
        ShownPackWindow on;
        QVERIFY(on.opened && on.exposed);
        const std::filesystem::path shelf = on.folder.path() / "shelf";
        std::filesystem::create_directory(shelf);
        FileManager manager(shelf);
        QVERIFY(manager.shown());

        clickAt(on.line(0));
        QTRY_COMPARE(on.form.ListBox1->itemIndex(), std::optional<int>(0));
        pressKeys({"ctrl+c"});
        QTRY_VERIFY(std::filesystem::exists(on.inProgram("short.wav")));
        clickAt(manager.emptyPlace());
        pressKeys({"ctrl+v"});
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(shelf / "short.wav") &&
                                     readWholeFile(shelf / "short.wav") == on.pack.entryBytes(0),
                                 10000);
    }

    // A drag given up with Escape over the file manager, or let go over the program's own window,
    // writes nothing, opens nothing, and leaves the caption and cursor as they were.
    void dragThatDeliversNothingWritesNothing_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("cancelled over the file manager") << true;
        QTest::newRow("dropped on the program's own window") << false;
    }
    void dragThatDeliversNothingWritesNothing() {
        QFETCH(bool, cancelled);
        ShownPackWindow on;
        QVERIFY(on.opened && on.exposed);
        const std::filesystem::path shelf = on.folder.path() / "shelf";
        std::filesystem::create_directory(shelf);
        FileManager manager(shelf);
        QVERIFY(manager.shown());
        const auto before = folderSnapshot(on.folder.path());

        dragWithThePointer(on.line(1), cancelled ? manager.emptyPlace() : on.button(), cancelled);
        QTest::qWait(1500);
        QCOMPARE(folderSnapshot(on.folder.path()), before);
        QVERIFY(on.titlesShown.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        // Still the pack that was open, with the dragged line selected: nothing was opened.
        QCOMPARE(on.form.ListBox1->count(), 123);
        QCOMPARE(on.form.ListBox1->itemIndex(), std::optional<int>(1));
    }

    // A pack dragged from the file manager onto the window opens.
    void packDraggedFromTheFileManagerOpens() {
        ShownPackWindow on({.at = "other.wad", .open = false});
        QVERIFY(on.exposed);
        QCOMPARE(on.form.ListBox1->count(), 0);
        const std::filesystem::path shelf = on.folder.path() / "shelf";
        std::filesystem::create_directory(shelf);
        std::filesystem::copy_file(on.packPath, shelf / "other.wad");
        FileManager manager(shelf);
        QVERIFY(manager.shown());

        clickAt(manager.emptyPlace());
        pressKeys({"ctrl+a"});
        std::optional<QPoint> file;
        QTRY_VERIFY_WITH_TIMEOUT((file = manager.selectedFile()).has_value(), 10000);
        dragWithThePointer(*file, on.button() + QPoint(0, 40));
        QTRY_COMPARE_WITH_TIMEOUT(on.form.ListBox1->count(), 123, 10000);
        QCOMPARE(on.form.ListBox1->item(1)->text(), QStringLiteral("long.wav"));
    }
};

KESH_GUI_TEST_MAIN(FileManagerTest)
#include "file_manager_test.moc"
