// Auditioning a pack as one browses it: "Play as you select" in the list's context menu, the
// readout's shape with the played part and the playhead, going to a point on it or a second
// back and on with Ctrl+Left and Ctrl+Right, and the volume with Ctrl+Up and Ctrl+Down.
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/gui/support/disk_output.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "ui/position_readout.h"

using namespace kesh;

namespace {

// Lines 0 to 7 hold tones of their own (line i: 0.3 + 0.1 i seconds, so that each preview file
// tells its line), 8 has no data, 9 is no sound.
PackSetup browsingPack() {
    return {.adjust = [](SoundPack& pack) {
        for (int i = 0; i < 8; ++i)
            pack.builder.entry(i, "tone" + std::to_string(i) + ".wav",
                               makeWav({.seconds = 0.3 + 0.1 * i}));
        pack.builder.record(8, "nothing.wav", 0, 0);
        pack.builder.entry(9, "noise.wav", std::vector<char>(3000, 'n'));
    }};
}

// Opens the list's context menu with a right click on `line`, as a user does, and gives it.
QMenu* contextMenuOn(PackWindow& on, int line) {
    TListBox& list = *on.form.ListBox1;
    // As the window system delivers a right click, or the Menu key, to the list.
    const QPoint at = list.visualItemRect(list.item(line)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &click);
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
        return nullptr;
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Turns "Play as you select" on or off through the context menu.
bool choosePlayAsYouSelect(PackWindow& on) {
    QMenu* menu = contextMenuOn(on, std::max(on.form.ListBox1->currentRow(), 0));
    if (!menu) return false;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Play as you select")) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return !QApplication::activePopupWidget();
        }
    menu->close();
    return false;
}

int previewsIn(const QStringList& titles) {
    return static_cast<int>(std::count_if(titles.begin(), titles.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Extracting sound..."));
    }));
}

// The readout's picture as the screen has it.
QImage readoutPicture(PackWindow& on) {
    return on.form.PositionLabel->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of columns [from, to) differ between two pictures of the same size.
int differingPixels(const QImage& a, const QImage& b, int from, int to) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = from; x < to; ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

bool shapeShown(PackWindow& on) {
    return QTest::qWaitFor([&] {
        const auto* readout = on.form.PositionLabel->findChild<PositionReadout*>();
        return readout && !readout->computing() && on.form.PositionLabel->hasShape();
    });
}

}  // namespace

class BrowseTest : public QObject {
    Q_OBJECT
private slots:
    // Off at the start, Down plays nothing and writes nothing; on, five quick presses of Down
    // leave the fifth line playing, and only it previewed; off again, the list is as before.
    void playAsYouSelectPlaysTheLineTheKeysStopOn() {
        PackWindow on(browsingPack());
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        TListBox& list = *on.form.ListBox1;
        list.setFocus();
        on.select(0);
        on.titlesShown.clear();
        QVERIFY(!on.form.PlayAsYouSelect->isChecked());
        for (int i = 0; i < 5; ++i) QTest::keyClick(&list, Qt::Key_Down);
        QTest::qWait(300);
        QCOMPARE(list.currentRow(), 5);
        QVERIFY(!std::filesystem::exists(on.inProgram("tempo.wav")));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);

        on.select(0);
        QVERIFY(choosePlayAsYouSelect(on));
        QVERIFY(on.form.PlayAsYouSelect->isChecked());
        // With no window manager, the closed menu hands the activation back to nobody.
        QVERIFY(on.activate());
        list.setFocus();
        // A click on a line makes it current too.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(list.item(1)).center());
        QTRY_VERIFY(on.previewFileHolds(1));
        QTRY_COMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        on.titlesShown.clear();
        for (int i = 0; i < 5; ++i) QTest::keyClick(&list, Qt::Key_Down);
        QTRY_VERIFY(on.previewFileHolds(6));
        QTRY_COMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        QCOMPARE(previewsIn(on.titlesShown), 1);
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
        QCOMPARE(QApplication::focusWidget(), &list);

        QVERIFY(choosePlayAsYouSelect(on));
        QVERIFY(!on.form.PlayAsYouSelect->isChecked());
        on.titlesShown.clear();
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::qWait(300);
        QCOMPARE(previewsIn(on.titlesShown), 0);
        QVERIFY(on.previewFileHolds(6));
    }

    // A key held down moves the list line by line without a preview for any line it passes:
    // the window keeps up, and only the line it stops on plays.
    void heldKeyPlaysOnlyWhereItStops() {
        PackWindow on(browsingPack());
        QVERIFY(on.opened);
        on.form.PlayAsYouSelect->setChecked(true);
        TListBox& list = *on.form.ListBox1;
        list.setFocus();
        on.select(0);
        QTRY_COMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        on.titlesShown.clear();
        for (int i = 0; i < 6; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(&list, &repeat);
            QTest::qWait(30);  // a desktop's key repeat
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&list, &release);
        QCOMPARE(list.currentRow(), 6);
        QTRY_VERIFY(on.previewFileHolds(6));
        QTest::qWait(200);
        QCOMPARE(previewsIn(on.titlesShown), 1);
    }

    // A line with no data stops what played and shows nothing; one that is no sound shows why,
    // as a double-click does.
    void playAsYouSelectOnLinesWithoutASound() {
        PackWindow on(browsingPack());
        QVERIFY(on.opened);
        on.form.PlayAsYouSelect->setChecked(true);
        on.select(7);
        QTRY_COMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        on.select(8);
        QTRY_COMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        QVERIFY(on.form.PositionLabel->text().isEmpty());
        QVERIFY(on.previewFileHolds(7));
        const ShownErrorBox box = errorBoxShownBy([&] { on.select(9); });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("Format not recognised."));
    }

    // The readout draws the loaded sound's shape behind its text, the played part set apart up
    // to a line at the position; its text and accessible name are the position's.
    void readoutShowsTheShapeAndThePlayhead() {
        PackWindow on(browsingPack());
        QVERIFY(on.opened);
        QVERIFY(QTest::qWaitForWindowExposed(&on.form));
        ReadoutLabel& label = *on.form.PositionLabel;
        const QImage empty = readoutPicture(on);
        on.preview(7);
        QVERIFY(shapeShown(on));
        const QImage atStart = readoutPicture(on);
        // Right of the text, where only the shape is drawn.
        const int width = atStart.width();
        QVERIFY2(differingPixels(empty, atStart, width * 3 / 5, width) > width / 5,
                 "no shape drawn");

        // Half way: the first half is drawn as played, the rest as before.
        PlayerEngine& engine = on.form.MediaPlayer1->engine();
        engine.moveTo(engine.lengthFrames() / 2);
        QCOMPARE(label.text(), positionText(engine.position(), engine.length()));
        const QImage halfWay = readoutPicture(on);
        const int middle = width / 2;
        QVERIFY2(differingPixels(atStart, halfWay, width * 2 / 5, middle - 2) > width / 20,
                 "the played part is not set apart");
        QCOMPARE(differingPixels(atStart, halfWay, middle + 2, width), 0);
        QVERIFY2(differingPixels(atStart, halfWay, middle - 1, middle + 2) >= atStart.height(),
                 "no playhead");
        QCOMPARE(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name),
                 positionText(engine.position(), engine.length()));

        // No sound loaded, no shape.
        on.save(7);
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        QCOMPARE(readoutPicture(on), empty);
    }

    // A click at three quarters of the readout on a playing 4-second sound goes on at 3.0 s, and
    // what the output plays from there is the sound from that frame; a drag follows the pointer;
    // on a stopped sound the next Play starts there.
    void clickOnTheReadoutGoesThere() {
        const ToneWav tone{.seconds = 4.0};
        const PackSetup fourSeconds{
            .adjust = [&](SoundPack& pack) { pack.builder.entry(0, "four.wav", makeWav(tone)); }};
        std::int64_t from = 0;
        {
            DiskOutput output;
            {
                PackWindow on(fourSeconds);
                QVERIFY(on.opened);
                ReadoutLabel& label = *on.form.PositionLabel;
                PlayerEngine& engine = on.form.MediaPlayer1->engine();
                on.preview(0);
                engine.press(PlayerButton::Play);
                QTRY_VERIFY(engine.position() >= 300);
                QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(label.width() * 3 / 4, 5));
                from = engine.positionFrames();
                QVERIFY2(qAbs(engine.position() - 3000) <= 100,
                         qPrintable(QString::number(engine.position())));
                QCOMPARE(engine.mode(), DeviceMode::Playing);
                QTRY_VERIFY(engine.position() >= 3400);
            }
            // Once the window is gone, the output's file is complete.
            const std::vector<float> played = output.played();
            int same = 0;
            for (std::size_t i = 0; i + 4000 <= played.size() && same < 4000; ++i) {
                same = 0;
                while (same < 4000 && std::abs(played[i + static_cast<std::size_t>(same)] -
                                               toneSample(tone, from + same)) <= 1e-3f)
                    ++same;
            }
            QCOMPARE(same, 4000);
        }

        PackWindow on(fourSeconds);
        QVERIFY(on.opened);
        ReadoutLabel& label = *on.form.PositionLabel;
        PlayerEngine& engine = on.form.MediaPlayer1->engine();
        on.preview(0);
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(label.width() / 4, 5));
        QTest::mouseMove(&label, QPoint(label.width() / 2, 5));
        QTRY_VERIFY(qAbs(engine.position() - 2000) <= 100);
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() / 2, 5));
        QCOMPARE(engine.mode(), DeviceMode::Stopped);
        engine.press(PlayerButton::Play);
        QVERIFY(engine.position() >= 1900 && engine.position() < 2300);
    }

    // Ctrl+Left and Ctrl+Right on the list move the position a second, within the sound.
    void ctrlLeftAndRightMoveASecond() {
        PackWindow on(browsingPack());
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        TListBox& list = *on.form.ListBox1;
        list.setFocus();
        on.preview(7);  // 1.0 s
        PlayerEngine& engine = on.form.MediaPlayer1->engine();
        engine.moveTo(engine.sampleRate() / 4);
        QTest::keyClick(&list, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(engine.positionFrames(), engine.lengthFrames());
        QTest::keyClick(&list, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(engine.positionFrames(), engine.lengthFrames() - engine.sampleRate());
        QTest::keyClick(&list, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(engine.positionFrames(), 0);
        QCOMPARE(list.currentRow(), 7);
        QVERIFY(on.form.PositionLabel->toolTip().contains(QStringLiteral("Ctrl+Left")));
    }

    // Ctrl+Up and Ctrl+Down change the volume in steps of 10 % between 0 and 100 %, shown for a
    // moment in the readout, whose text stays the position; the output is the samples times the
    // volume, and the samples themselves at 100 %.
    void ctrlUpAndDownChangeTheVolume() {
        const ToneWav tone{.seconds = 2.0};
        PackWindow on(
            {.adjust = [&](SoundPack& pack) { pack.builder.entry(0, "two.wav", makeWav(tone)); }});
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        TListBox& list = *on.form.ListBox1;
        ReadoutLabel& label = *on.form.PositionLabel;
        PlayerEngine& engine = on.form.MediaPlayer1->engine();
        list.setFocus();
        const int line = list.currentRow();
        QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(engine.volume(), 100);
        for (int i = 0; i < 3; ++i) QTest::keyClick(&list, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(engine.volume(), 70);
        QCOMPARE(label.momentText(), QStringLiteral("Volume 70 %"));
        QTRY_VERIFY_WITH_TIMEOUT(label.momentText().isEmpty(), 3000);
        for (int i = 0; i < 12; ++i) QTest::keyClick(&list, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(engine.volume(), 0);
        for (int i = 0; i < 7; ++i) QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
        // The list's line stays where it was.
        QCOMPARE(list.currentRow(), line);

        // The volume is the engine's for its life: each level on a window of its own, so that
        // the disk output is the only one opened.
        for (const int volume : {70, 100}) {
            DiskOutput output;
            {
                PackWindow playing({.adjust = [&](SoundPack& pack) {
                    pack.builder.entry(0, "two.wav", makeWav(tone));
                }});
                QVERIFY(playing.opened);
                PlayerEngine& level = playing.form.MediaPlayer1->engine();
                playing.form.ListBox1->setFocus();
                while (level.volume() > volume)
                    QTest::keyClick(playing.form.ListBox1, Qt::Key_Down, Qt::ControlModifier);
                playing.preview(0);
                QCOMPARE(playing.form.PositionLabel->text(), positionText(0, 2000));
                level.press(PlayerButton::Play);
                QTRY_VERIFY(level.position() >= 500);
            }
            const std::vector<float> played = output.played();
            const auto first =
                std::find_if(played.begin(), played.end(), [](float s) { return s != 0; });
            QVERIFY(played.end() - first > 4000);
            const float level = static_cast<float>(volume) / 100.0f;
            for (int i = 0; i < 4000; ++i)
                if (std::abs(first[i] - level * toneSample(tone, i + 1)) > 1e-3f)
                    QFAIL(qPrintable(QStringLiteral("at %1 %: frame %2 played %3, not %4")
                                         .arg(volume)
                                         .arg(i + 1)
                                         .arg(first[i])
                                         .arg(level * toneSample(tone, i + 1))));
        }
    }
};

KESH_GUI_TEST_MAIN(BrowseTest)
#include "browse_test.moc"
