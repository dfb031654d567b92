#include <QGuiApplication>
#include <QTest>
#include <filesystem>
#include <optional>

#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"

using namespace kesh;

Q_DECLARE_METATYPE(DeviceMode)

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void previewCopiesTheEntryAndLoadsIt() {
        PackWindow on;
        QVERIFY(on.opened);
        on.preview(0);

        QVERIFY(on.previewFileHolds(0));
        QCOMPARE(on.form.MediaPlayer1->fileName(),
                 QString::fromStdString(on.inProgram("tempo.wav")));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QVERIFY(qAbs(on.form.MediaPlayer1->length() - 400) <= 5);
        QVERIFY(on.form.MediaPlayer1->buttonActive(PlayerButton::Play));
        // At the end the cursor is normal again before the player takes input and "Done." shows.
        QCOMPARE(on.titlesShown, (QStringList{"Extracting sound... | hourglass | player disabled",
                                              "Done. | normal cursor | player enabled"}));
        QVERIFY(!QGuiApplication::overrideCursor());
        // Nothing plays until the user presses Play.
        QTest::qWait(100);
        QCOMPARE(on.form.MediaPlayer1->position(), 0);
    }

    void previewWhilePlayingLoadsTheNewSoundStopped() {
        PackWindow on;
        QVERIFY(on.opened);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        on.preview(1);
        player.press(PlayerButton::Play);
        QTRY_VERIFY(player.position() > 0);

        on.preview(0);
        QVERIFY(on.previewFileHolds(0));
        QCOMPARE(player.mode(), DeviceMode::Stopped);
        QVERIFY(qAbs(player.length() - 400) <= 5);
        QCOMPARE(player.position(), 0);
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
    }

    void keyboardPreviewsAndPlays() {
        PackWindow on;
        QVERIFY(on.opened);
        TForm1& form = on.form;
        QVERIFY(on.activate());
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

    // A preview that fails ends where it failed: its title stays, the cursor is normal (also
    // while the error box is up), and the player holds what the failing step left it. The
    // player closes only once the entry's copy is complete, so a failed read or write leaves
    // the sound before; a failed open leaves none. The player takes input only after a preview
    // that completed.
    void playerAfterAFailedPreview_data() {
        QTest::addColumn<bool>("loadedBefore");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<DeviceMode>("mode");
        QTest::addColumn<bool>("written");
        QTest::newRow("read, sound loaded")
            << true << "read" << true << DeviceMode::Stopped << false;
        QTest::newRow("write, sound loaded")
            << true << "write" << true << DeviceMode::Stopped << false;
        QTest::newRow("open, sound loaded")
            << true << "open" << true << DeviceMode::NotOpen << true;
        QTest::newRow("read, first preview")
            << false << "read" << false << DeviceMode::NotOpen << false;
        QTest::newRow("write, first preview")
            << false << "write" << false << DeviceMode::NotOpen << false;
        QTest::newRow("open, first preview")
            << false << "open" << false << DeviceMode::NotOpen << true;
    }
    void playerAfterAFailedPreview() {
        QFETCH(bool, loadedBefore);
        QFETCH(QString, failing);
        QFETCH(bool, enabled);
        QFETCH(DeviceMode, mode);
        QFETCH(bool, written);
        PackWindow on;
        QVERIFY(on.opened);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        const std::string previewFile = on.inProgram("tempo.wav");
        if (loadedBefore) on.preview(0);
        // 4 runs past the end of the pack; 3 holds bytes that are no sound.
        const int line = failing == "read" ? 4 : failing == "open" ? 3 : 1;
        if (failing == "write") {
            if (!loadedBefore) writeWholeFile(previewFile, {'o', 'l', 'd'});
            std::filesystem::permissions(previewFile, std::filesystem::perms::owner_read);
        }
        const std::optional<std::vector<char>> before =
            std::filesystem::exists(previewFile) ? std::optional(readWholeFile(previewFile))
                                                 : std::nullopt;

        const ShownErrorBox box = on.failing([&] { on.preview(line); });
        QVERIFY(box.shown);
        QVERIFY(!box.busyCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Extracting sound..."));
        QCOMPARE(player.isEnabled(), enabled);
        QCOMPARE(player.mode(), mode);
        if (mode == DeviceMode::NotOpen) {
            for (const PlayerButton button : kPlayerButtons) QVERIFY(!player.buttonActive(button));
        } else {
            QVERIFY(qAbs(player.length() - 400) <= 5);  // entry 0's sound
        }
        if (written)
            QVERIFY(on.previewFileHolds(line));
        else if (before)
            QCOMPARE(readWholeFile(previewFile), *before);
        else
            QVERIFY(!std::filesystem::exists(previewFile));
    }
};

KESH_GUI_TEST_MAIN(PreviewTest)
#include "preview_test.moc"
