// The quick ways through a pack: a double-click or Enter on a line previews and plays it, Enter
// presses the focused "Estrai", and a pack dragged onto the window opens.
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "tests/gui/support/drag_driver.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"

using namespace kesh;

namespace {

// A double-click as the window system delivers it: press, release, press, the double-click,
// release. (QTest::mouseDClick sends the double-click alone.)
void doubleClickAt(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(widget, button, {}, at);
    QTest::mouseRelease(widget, button, {}, at);
    QTest::mousePress(widget, button, {}, at);
    QTest::mouseDClick(widget, button, {}, at);
    QTest::mouseRelease(widget, button, {}, at);
}

void doubleClick(PackWindow& on, int line, Qt::MouseButton button = Qt::LeftButton) {
    TListBox& list = *on.form.ListBox1;
    doubleClickAt(list.viewport(), list.visualItemRect(list.item(line)).center(), button);
}

// Line 0 chosen, the keyboard focus on the list or on "Estrai", and no title shown yet.
QWidget* focusOnFirstLineOrEstrai(PackWindow& on, bool onList) {
    on.form.ListBox1->setCurrentRow(0);
    QWidget* focused = onList ? static_cast<QWidget*>(on.form.ListBox1) : on.form.Button1;
    focused->setFocus();
    on.titlesShown.clear();
    return focused;
}

}  // namespace

class AuditionTest : public QObject {
    Q_OBJECT
private slots:
    void doubleClickPreviewsAndPlays() {
        PackWindow on;
        QVERIFY(on.opened);
        doubleClick(on, 1);
        QVERIFY(on.previewFileHolds(1));
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(on.form.MediaPlayer1->isEnabled());
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        QTRY_VERIFY(on.form.MediaPlayer1->position() > 0);
        QVERIFY(on.form.MediaPlayer1->buttonActive(PlayerButton::Pause));

        // While it plays, another line stops it and plays the new sound from its start.
        doubleClick(on, 0);
        QVERIFY(on.previewFileHolds(0));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        QVERIFY(qAbs(on.form.MediaPlayer1->length() - 400) <= 5);
        QVERIFY(on.form.MediaPlayer1->position() < 300);
        // It plays to its end, and the player shows the end as Play would have.
        QTRY_COMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QVERIFY(on.form.MediaPlayer1->buttonActive(PlayerButton::Play));
    }

    void enterOnTheListPreviewsAndPlays_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }
    void enterOnTheListPreviewsAndPlays() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        PackWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        on.form.ListBox1->setFocus();
        on.select(1);
        QTest::keyClick(on.form.ListBox1, Qt::Key(key), modifiers);
        QVERIFY(on.previewFileHolds(1));
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        QCOMPARE(QApplication::focusWidget(), on.form.ListBox1);
    }

    // Only a double-click with the left button on a line chooses it.
    void otherDoubleClicksChooseNothing() {
        PackWindow on;
        QVERIFY(on.opened);
        doubleClick(on, 0, Qt::RightButton);  // selects it, and no more
        QCOMPARE(on.form.ListBox1->itemIndex(), std::optional<int>(0));
        // Below the last line, where there is none.
        on.form.ListBox1->clearSelection();
        on.form.ListBox1->scrollToBottom();
        const QRect last = on.form.ListBox1->visualItemRect(on.form.ListBox1->item(122));
        doubleClickAt(on.form.ListBox1->viewport(), last.bottomLeft() + QPoint(5, 4));
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Kesh"));
        QVERIFY(!std::filesystem::exists(on.inProgram("tempo.wav")));
        QVERIFY(!on.form.MediaPlayer1->isEnabled());
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);
    }

    // A preview that fails shows its error, ends as "Estrai" would, and plays nothing.
    void failedPreviewsShowTheirErrorAndPlayNothing_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("written");
        QTest::newRow("no sound") << 3 << true;
        QTest::newRow("past the end") << 4 << false;
    }
    void failedPreviewsShowTheirErrorAndPlayNothing() {
        QFETCH(int, line);
        QFETCH(bool, written);
        PackWindow on;
        QVERIFY(on.opened);
        doubleClick(on, 1);
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);

        const ShownErrorBox box = errorBoxShownBy([&] { doubleClick(on, line); });
        QVERIFY(box.shown);
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Extracting sound..."));
        QVERIFY(on.previewFileHolds(written ? line : 1));
        // A failed open leaves the player empty; a failed read leaves it with the sound before.
        if (written)
            QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        else
            QVERIFY(on.form.MediaPlayer1->mode() != DeviceMode::NotOpen);
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        PackWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        on.form.ListBox1->setCurrentRow(0);
        on.form.Button1->setFocus();
        QTest::keyClick(on.form.Button1, Qt::Key(key), modifiers);
        // As a click does: loaded, not playing.
        QVERIFY(on.previewFileHolds(0));
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QCOMPARE(QApplication::focusWidget(), on.form.Button1);
    }

    // Enter with Shift, Ctrl or Alt held is not Enter: on "Estrai" and on the list it does
    // nothing, and the focus stays.
    void enterWithAModifierDoesNothing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("onList");
        for (const bool onList : {false, true}) {
            const char* where = onList ? "on the list" : "on Estrai";
            QTest::addRow("Shift+Return %s", where)
                << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << onList;
            QTest::addRow("Ctrl+Return %s", where)
                << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << onList;
            QTest::addRow("Alt+keypad Enter %s", where)
                << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::AltModifier | Qt::KeypadModifier)
                << onList;
        }
    }
    void enterWithAModifierDoesNothing() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, onList);
        PackWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QWidget* focused = focusOnFirstLineOrEstrai(on, onList);
        QTest::keyClick(focused, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
        QCOMPARE(on.titlesShown, QStringList());
        QVERIFY(!std::filesystem::exists(on.inProgram("tempo.wav")));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        QCOMPARE(QApplication::focusWidget(), focused);
    }

    // Enter held down: the window system sends the first press, then presses and releases that
    // say they repeat, then the last release. On "Estrai" the button is pressed once; on the list
    // the line is previewed and played once.
    void heldEnterActsOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("onList");
        for (const bool onList : {false, true}) {
            const char* where = onList ? "on the list" : "on Estrai";
            QTest::addRow("Return %s", where)
                << int(Qt::Key_Return) << Qt::KeyboardModifiers() << onList;
            QTest::addRow("keypad Enter %s", where)
                << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << onList;
        }
    }
    void heldEnterActsOnce() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, onList);
        PackWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QWidget* focused = focusOnFirstLineOrEstrai(on, onList);
        QWindow* window = on.form.windowHandle();
        const QString text = QStringLiteral("\r");
        QTest::simulateEvent(window, true, key, modifiers, text, false);
        for (int i = 0; i < 5; ++i) {
            QTest::simulateEvent(window, false, key, modifiers, text, true);
            QTest::simulateEvent(window, true, key, modifiers, text, true);
        }
        QTest::simulateEvent(window, false, key, modifiers, text, false);
        QCoreApplication::processEvents();
        QCOMPARE(on.titlesShown, (QStringList{"Extracting sound... | hourglass | player disabled",
                                              "Done. | normal cursor | player enabled"}));
        QVERIFY(on.previewFileHolds(0));
        QCOMPARE(on.form.MediaPlayer1->mode(), onList ? DeviceMode::Playing : DeviceMode::Stopped);
        QCOMPARE(QApplication::focusWidget(), focused);
    }

    void aDroppedPackOpens() {
        // Any name will do: the dialog's filter is no rule.
        PackWindow on({.at = "sounds.bin", .open = false});
        TForm1& form = on.form;
        const QUrl file = QUrl::fromLocalFile(QString::fromStdString(on.packPath));

        // Taken only as a copy, so that the source never removes the pack after a move.
        QCOMPARE(dragAndDrop(form.ListBox1, {file}, Qt::MoveAction).accepted, false);
        QCOMPARE(form.ListBox1->count(), 0);
        // Also when the source proposes a move.
        const DragAnswer answer =
            dragAndDrop(form.ListBox1, {file}, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
        QVERIFY(answer.accepted);
        QCOMPARE(answer.action, Qt::CopyAction);
        QTRY_COMPARE(form.ListBox1->count(), 123);
        QCOMPARE(form.ListBox1->item(1)->text(), QStringLiteral("long.wav"));
        QVERIFY(!form.ListBox1->itemIndex());
        QVERIFY(std::filesystem::exists(on.packPath));

        // The pack is the one the commands read.
        on.preview(0);
        QVERIFY(on.previewFileHolds(0));
    }

    void dragsOfNoSingleLocalFileAreRefused_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        const QUrl pack = QUrl::fromLocalFile(QStringLiteral("/tmp/a.wad"));
        QTest::newRow("two files")
            << QList<QUrl>{pack, QUrl::fromLocalFile(QStringLiteral("/tmp/b.wad"))};
        QTest::newRow("web address")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.wad"))};
        QTest::newRow("no file") << QList<QUrl>{};
        QTest::newRow("a file on another machine")
            << QList<QUrl>{QUrl(QStringLiteral("file://kesh-other-host.invalid/tmp/a.wad"))};
        QTest::newRow("a zero byte in the path")
            << QList<QUrl>{QUrl(QStringLiteral("file:///tmp/a.wad%00.txt"))};
        QTest::newRow("no absolute path") << QList<QUrl>{QUrl(QStringLiteral("file:a.wad"))};
    }
    void dragsOfNoSingleLocalFileAreRefused() {
        QFETCH(QList<QUrl>, urls);
        KeshWindow window;
        for (QWidget* target :
             {static_cast<QWidget*>(window.form.ListBox1),
              static_cast<QWidget*>(window.form.Button1), static_cast<QWidget*>(&window.form)}) {
            QVERIFY(!dragAndDrop(target, urls).accepted);
        }
        QTest::qWait(20);
        QCOMPARE(window.form.ListBox1->count(), 0);
    }

    void aFailedDropKeepsTheList() {
        PackWindow on;
        QVERIFY(on.opened);
        const QStringList before = listLines(*on.form.ListBox1);
        // One that is not there, and one that fails part way through its directory.
        writeWholeFile(on.folder.file("short.wad"), std::vector<char>(33499, 0));
        for (const char* name : {"missing.wad", "short.wad"}) {
            const QUrl file = QUrl::fromLocalFile(QString::fromStdString(on.folder.file(name)));
            // The box comes once the drop is over: its source is not kept waiting meanwhile.
            bool dropping = false;
            bool boxDuringTheDrop = false;
            const ShownErrorBox box = errorBoxShownBy(
                [&] {
                    dropping = true;
                    dragAndDrop(on.form.ListBox1, {file});
                    dropping = false;
                },
                [&] { boxDuringTheDrop = dropping; });
            QVERIFY2(box.shown, name);
            QVERIFY2(!boxDuringTheDrop, name);
            QCOMPARE(listLines(*on.form.ListBox1), before);
        }
        // The pack opened before is still the one the commands read.
        on.preview(0);
        QVERIFY(on.previewFileHolds(0));
    }
};

KESH_GUI_TEST_MAIN(AuditionTest)
#include "audition_test.moc"
