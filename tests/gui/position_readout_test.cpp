// The readout right of the player says where the loaded sound is, and nothing while none is.
#include <QAccessible>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "ui/position_readout.h"

using namespace kesh;

namespace {

QString readout(const PackWindow& on) { return on.form.PositionLabel->text(); }

// What the readout should say of the player as it is now.
QString expectedOf(const TMediaPlayer& player) {
    return positionText(player.position(), player.length());
}

// The timer that wakes the readout.
QTimer& readoutTimer(const PackWindow& on) {
    QTimer* timer = on.form.PositionLabel->findChild<PositionReadout*>()->findChild<QTimer*>();
    if (!timer) qFatal("the readout has no timer");
    return *timer;
}

// Whether `text` is the readout of some position in the last `lagMs` before `positionMs`.
bool showsTheLast(const QString& text, qint64 positionMs, qint64 lengthMs, qint64 lagMs) {
    for (qint64 back = 0; back <= lagMs; back += 10)
        if (text == positionText(positionMs - back, lengthMs)) return true;
    return false;
}

}  // namespace

class PositionReadoutTest : public QObject {
    Q_OBJECT
private slots:
    void positionsReadInTenths_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << qint64(3000) << "0.0 / 3.0 s";
        QTest::newRow("tenths round") << qint64(1249) << qint64(3049) << "1.2 / 3.0 s";
        QTest::newRow("half up") << qint64(1250) << qint64(415) << "1.3 / 0.4 s";
        QTest::newRow("just under a minute") << qint64(59949) << qint64(59949) << "59.9 / 59.9 s";
        QTest::newRow("a minute") << qint64(0) << qint64(59950) << "0:00.0 / 1:00.0";
        QTest::newRow("minutes") << qint64(65300) << qint64(600000) << "1:05.3 / 10:00.0";
        QTest::newRow("an hour") << qint64(3599999) << qint64(3600000) << "60:00.0 / 60:00.0";
    }
    void positionsReadInTenths() {
        QFETCH(qint64, position);
        QFETCH(qint64, length);
        QFETCH(QString, text);
        QCOMPARE(positionText(position, length), text);
    }

    void readoutIsALabelBesideThePlayer() {
        KeshWindow window;
        TForm1& form = window.form;
        QLabel& label = *form.PositionLabel;
        QCOMPARE(label.focusPolicy(), Qt::NoFocus);
        QCOMPARE(label.geometry(), QRect(265, 186, 150, 13));
        QCOMPARE(label.font().pixelSize(), 10);
        QVERIFY(label.text().isEmpty());
        // In free space: it covers none of the other components.
        for (QWidget* other :
             QList<QWidget*>{form.ListBox1, form.Button1, form.MediaPlayer1, form.Label1})
            QVERIFY2(!label.geometry().intersects(other->geometry()),
                     qPrintable(other->objectName()));
        QVERIFY(form.centralWidget()->rect().contains(label.geometry()));
    }

    void readoutFollowsThePlayingSound() {
        PackWindow on;
        QVERIFY(on.opened);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        QVERIFY(readout(on).isEmpty());
        on.preview(1);
        QCOMPARE(readout(on), QStringLiteral("0.0 / 1.5 s"));

        player.press(PlayerButton::Play);
        // It advances while the sound plays, in several steps.
        QStringList seen{readout(on)};
        for (int i = 0; i < 100 && seen.size() < 4; ++i) {
            QTest::qWait(20);
            if (readout(on) != seen.last()) seen << readout(on);
        }
        QVERIFY2(seen.size() >= 4, qPrintable(seen.join(u',')));
        QVERIFY(player.mode() == DeviceMode::Playing);

        // Paused, it stays where the sound is.
        player.press(PlayerButton::Pause);
        const QString paused = readout(on);
        QCOMPARE(paused, expectedOf(player));
        QTest::qWait(300);
        QCOMPARE(readout(on), paused);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(on.form.PositionLabel)->text(QAccessible::Name),
            paused);

        // Played to its end, it shows the end; Play starts again from 0.
        player.press(PlayerButton::Play);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 5000);
        QCOMPARE(readout(on), QStringLiteral("1.5 / 1.5 s"));
        player.press(PlayerButton::Play);
        QVERIFY(player.position() < 200);
        QVERIFY2(QStringList({"0.0 / 1.5 s", "0.1 / 1.5 s", "0.2 / 1.5 s"}).contains(readout(on)),
                 qPrintable(readout(on)));

        // Stopped, it stays too.
        player.press(PlayerButton::Stop);
        const QString stopped = readout(on);
        QCOMPARE(stopped, expectedOf(player));
        QTest::qWait(200);
        QCOMPARE(readout(on), stopped);
    }

    // While the sound plays the readout is never more than a tenth behind, a timer that never
    // asks for less than 10 ms waking it; paused, stopped or ended, nothing wakes it. A poll that
    // came late itself (the machine was busy) says nothing of the readout's timing.
    void readoutKeepsUpWithTheSoundAndSleepsOtherwise() {
        PackWindow on;
        QVERIFY(on.opened);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        on.preview(1);
        const QTimer& timer = readoutTimer(on);
        QVERIFY(!timer.isActive());
        const qint64 length = player.length();
        const auto followPlaying = [&](qint64 untilMs) {
            QElapsedTimer poll;
            poll.start();
            while (player.mode() == DeviceMode::Playing && player.position() < untilMs) {
                QTest::qWait(5);
                const bool onTime = poll.restart() < 30;
                if (player.mode() != DeviceMode::Playing) break;
                const QString shown = readout(on);
                const qint64 position = player.position();
                QVERIFY(timer.isActive());
                QVERIFY2(timer.interval() >= 10, qPrintable(QString::number(timer.interval())));
                if (onTime)
                    QVERIFY2(showsTheLast(shown, position, length, 200),
                             qPrintable(QStringLiteral("%1 at %2 ms").arg(shown).arg(position)));
            }
        };

        player.press(PlayerButton::Play);
        QVERIFY(timer.isActive());
        followPlaying(600);
        if (QTest::currentTestFailed()) return;
        QVERIFY(player.mode() == DeviceMode::Playing);
        player.press(PlayerButton::Pause);
        QVERIFY(!timer.isActive());
        const QString paused = readout(on);
        QCOMPARE(paused, expectedOf(player));
        QTest::qWait(250);
        QVERIFY(!timer.isActive());
        QCOMPARE(readout(on), paused);

        // Resumed, from where it was, to the end.
        player.press(PlayerButton::Play);
        QVERIFY(timer.isActive());
        followPlaying(length + 1);
        if (QTest::currentTestFailed()) return;
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 5000);
        QVERIFY(!timer.isActive());
        QCOMPARE(readout(on), positionText(length, length));
    }

    void readoutEmptiesWhenNoSoundIsLoaded_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("fails");
        QTest::newRow("after a save") << 0 << true << false;
        QTest::newRow("after a preview of no sound") << 3 << false << true;
    }
    void readoutEmptiesWhenNoSoundIsLoaded() {
        QFETCH(int, line);
        QFETCH(bool, save);
        QFETCH(bool, fails);
        PackWindow on;
        QVERIFY(on.opened);
        on.preview(1);
        on.form.MediaPlayer1->press(PlayerButton::Play);
        QTRY_VERIFY(readout(on) != QStringLiteral("0.0 / 1.5 s"));
        const auto command = [&] { save ? on.save(line) : on.preview(line); };
        if (fails)
            QVERIFY(on.failing(command).shown);
        else
            command();
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        QVERIFY(readout(on).isEmpty());
        QTest::qWait(200);
        QVERIFY(readout(on).isEmpty());
    }
};

KESH_GUI_TEST_MAIN(PositionReadoutTest)
#include "position_readout_test.moc"
