#include <QGuiApplication>
#include <QTest>
#include <filesystem>

#include "error_box_reader.h"
#include "gui_test_main.h"
#include "sound_pack.h"
#include "window_driver.h"

namespace {

// Nothing of the window changed: the title, the cursor, the player and the program folder.
void verifyUntouched(const KeshWindow& window) {
    QCOMPARE(window.form.windowTitle(), QStringLiteral("Kesh"));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!window.form.MediaPlayer1->isEnabled());
    QVERIFY(!std::filesystem::exists(window.inProgram("tempo.wav")));
}

// The window with the sound pack open.
struct PackWindow {
    KeshWindow window;
    SoundPack pack{window.folder.file("sounds.wad")};
    bool opened = openPackThroughDialog(window.form, window.folder.file("sounds.wad"));

    // Selects `line` and clicks "Estrai".
    void preview(int line) {
        window.form.ListBox1->setCurrentRow(line);
        QTest::mouseClick(window.form.Button1, Qt::LeftButton);
    }
};

}  // namespace

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs first, while no pack has been opened in this process.
    void nothingHappensBeforeAPackIsOpened() {
        KeshWindow window;
        QTest::mouseClick(window.form.Button1, Qt::LeftButton);
        verifyUntouched(window);
    }

    void nothingHappensWithoutASelectedLineWithData() {
        PackWindow on;
        QVERIFY(on.opened);
        KeshWindow& window = on.window;
        QTest::mouseClick(window.form.Button1, Qt::LeftButton);
        verifyUntouched(window);
        window.form.ListBox1->setCurrentRow(2);  // its record has no data
        QTest::mouseClick(window.form.Button1, Qt::LeftButton);
        verifyUntouched(window);
    }

    void previewCopiesTheEntryAndLoadsIt() {
        PackWindow on;
        QVERIFY(on.opened);
        KeshWindow& window = on.window;
        TForm1& form = window.form;
        on.preview(0);

        QCOMPARE(readWholeFile(window.inProgram("tempo.wav")), on.pack.entryBytes(0));
        QCOMPARE(form.windowTitle(), QStringLiteral("Done."));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(form.MediaPlayer1->isEnabled());
        QCOMPARE(form.MediaPlayer1->fileName(),
                 QString::fromStdString(window.inProgram("tempo.wav")));
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QVERIFY(qAbs(form.MediaPlayer1->length() - 400) <= 5);
        QVERIFY(form.MediaPlayer1->buttonActive(PlayerButton::Play));
        // Nothing plays until the user presses Play.
        QTest::qWait(100);
        QCOMPARE(form.MediaPlayer1->position(), 0);
    }

    void previewWhilePlayingLoadsTheNewSoundStopped() {
        PackWindow on;
        QVERIFY(on.opened);
        KeshWindow& window = on.window;
        TForm1& form = window.form;
        on.preview(1);
        form.MediaPlayer1->press(PlayerButton::Play);
        QTRY_VERIFY(form.MediaPlayer1->position() > 0);

        on.preview(0);
        QCOMPARE(readWholeFile(window.inProgram("tempo.wav")), on.pack.entryBytes(0));
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QVERIFY(qAbs(form.MediaPlayer1->length() - 400) <= 5);
        QCOMPARE(form.MediaPlayer1->position(), 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("Done."));
    }

    void keyboardPreviewsAndPlays() {
        PackWindow on;
        QVERIFY(on.opened);
        KeshWindow& window = on.window;
        TForm1& form = window.form;
        // With no window manager, closing the dialog hands the activation back to nobody.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.ListBox1->setFocus();
        QTest::keyClick(form.ListBox1, Qt::Key_Space);  // selects the current line, the first
        QCOMPARE(form.ListBox1->itemIndex(), std::optional<int>(0));
        QTest::keyClick(form.ListBox1, Qt::Key_Tab);
        QTest::keyClick(form.Button1, Qt::Key_Space);
        QCOMPARE(form.windowTitle(), QStringLiteral("Done."));
        QTest::keyClick(form.Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.MediaPlayer1);
        QTest::keyClick(form.MediaPlayer1, Qt::Key_Space);
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::Playing);
    }

    void entryThatIsNoSoundShowsTheLayersText() {
        PackWindow on;
        QVERIFY(on.opened);
        KeshWindow& window = on.window;
        TForm1& form = window.form;
        on.preview(0);

        form.ListBox1->setCurrentRow(3);
        bool busyDuringBox = true;
        const ShownErrorBox box = errorBoxShownBy([&] {
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            busyDuringBox = QGuiApplication::overrideCursor() != nullptr;
        });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("Format not recognised."));
        // The file was written all the same; the title stays; the cursor is normal again.
        QCOMPARE(readWholeFile(window.inProgram("tempo.wav")), on.pack.entryBytes(3));
        QCOMPARE(form.windowTitle(), QStringLiteral("Extracting sound..."));
        QVERIFY(!busyDuringBox);
        QVERIFY(!QGuiApplication::overrideCursor());
        // The earlier preview left the player enabled; now it has no sound.
        QVERIFY(form.MediaPlayer1->isEnabled());
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::NotOpen);
    }

    void failedReadLeavesPlayerAndPreviewFile() {
        PackWindow on;
        QVERIFY(on.opened);
        KeshWindow& window = on.window;
        TForm1& form = window.form;
        on.preview(0);

        form.ListBox1->setCurrentRow(4);
        const ShownErrorBox box =
            errorBoxShownBy([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
        QCOMPARE(box.text, QStringLiteral("Read beyond end of file."));
        QCOMPARE(readWholeFile(window.inProgram("tempo.wav")), on.pack.entryBytes(0));
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void previewIntoAFolderThatIsGoneFails() {
        PackWindow on;
        QVERIFY(on.opened);
        KeshWindow& window = on.window;
        setProgramFolder(window.folder.withSeparator() + "gone/");
        window.form.ListBox1->setCurrentRow(0);
        const ShownErrorBox box =
            errorBoxShownBy([&] { QTest::mouseClick(window.form.Button1, Qt::LeftButton); });
        QCOMPARE(box.text, QStringLiteral("Invalid filename."));
        QVERIFY(!window.form.MediaPlayer1->isEnabled());
    }
};

KESH_GUI_TEST_MAIN(PreviewTest)
#include "preview_test.moc"
