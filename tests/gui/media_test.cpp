#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>

#include "audio_pack.h"
#include "entry_report.h"
#include "error_box_reader.h"
#include "gui_test_main.h"
#include "mci_error.h"
#include "media_player.h"
#include "pack_builder.h"
#include "temp_folder.h"
#include "wav_maker.h"

Q_DECLARE_METATYPE(DeviceMode)

namespace {

// The player on a window of its own, shown, enabled and with `seconds` of sound open.
struct PlayerOnWindow {
    explicit PlayerOnWindow(double seconds = 0.6) {
        writeWholeFile(path, makeWav({.seconds = seconds}));
        window.resize(200, 60);
        player = new TMediaPlayer(&window);
        player->setGeometry(10, 10, 85, 24);
        other = new QLineEdit(&window);
        other->setGeometry(100, 10, 80, 24);
        window.show();
        player->setEnabled(true);
        player->setFileName(QString::fromStdString(path));
        player->open();
    }

    ButtonStates buttons() const {
        return {player->buttonActive(PlayerButton::Play), player->buttonActive(PlayerButton::Pause),
                player->buttonActive(PlayerButton::Stop)};
    }

    TempFolder folder;
    std::string path = folder.file("sound.wav");
    QWidget window;
    TMediaPlayer* player;
    QLineEdit* other;
};

int descriptorsOn(const std::string& path) {
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(fd.path(), ignored) == path) ++count;
    }
    return count;
}

}  // namespace

class MediaTest : public QObject {
    Q_OBJECT
private slots:
    void buttonStatesFollowTheTable_data() {
        QTest::addColumn<DeviceMode>("mode");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("stop");
        QTest::newRow("no sound") << DeviceMode::NotOpen << false << false << false;
        QTest::newRow("stopped") << DeviceMode::Stopped << true << false << false;
        QTest::newRow("playing") << DeviceMode::Playing << false << true << true;
        QTest::newRow("paused") << DeviceMode::Paused << true << true << true;
    }
    void buttonStatesFollowTheTable() {
        QFETCH(DeviceMode, mode);
        QFETCH(bool, play);
        QFETCH(bool, pause);
        QFETCH(bool, stop);
        QCOMPARE(buttonStatesFor(mode), (ButtonStates{play, pause, stop}));
    }

    void decodesEveryEncodingAtFullLength_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("8-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        QTest::newRow("16-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QTest::newRow("24-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        QTest::newRow("float") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        QTest::newRow("mu-law") << (SF_FORMAT_WAV | SF_FORMAT_ULAW);
        QTest::newRow("A-law") << (SF_FORMAT_WAV | SF_FORMAT_ALAW);
        QTest::newRow("IMA ADPCM") << (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
        QTest::newRow("MS ADPCM") << (SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM);
    }
    void decodesEveryEncodingAtFullLength() {
        QFETCH(int, format);
        TempFolder folder;
        writeWholeFile(folder.file("s.wav"), makeWav({.format = format, .seconds = 2.0}));
        TMediaPlayer player;
        player.setFileName(QString::fromStdString(folder.file("s.wav")));
        player.open();
        QCOMPARE(player.mode(), DeviceMode::Stopped);
        // ADPCM pads its last block with at most a block's worth of frames.
        QVERIFY2(qAbs(player.length() - 2000) <= 50, qPrintable(QString::number(player.length())));
        QVERIFY(player.buttonActive(PlayerButton::Play));
    }

    void fileThatIsNoSoundFailsWithTheLayersText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("garbage") << QByteArray(4000, 'g') << "Format not recognised.";
        QTest::newRow("empty") << QByteArray() << "Format not recognised.";
        const std::vector<char> wav = makeWav({});
        QTest::newRow("header without data")
            << QByteArray(wav.data(), 36) << "Error in WAV file. No 'data' chunk marker.";
    }
    void fileThatIsNoSoundFailsWithTheLayersText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        PlayerOnWindow on;
        writeWholeFile(on.path, std::vector<char>(bytes.begin(), bytes.end()));
        try {
            on.player->open();
            QFAIL("open did not fail");
        } catch (const EMCIDeviceError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), text);
        }
        QCOMPARE(on.player->mode(), DeviceMode::NotOpen);
        QCOMPARE(on.buttons(), (ButtonStates{false, false, false}));
    }

    // kesh-pack's verdict on an entry is the player's: a sound it lists as playable opens, and
    // one it lists as unplayable or undecodable fails to open with the same text.
    void entryReportAgreesWithThePlayer_data() {
        QTest::addColumn<QByteArray>("bytes");
        for (const int channels : {1, 2, 8, 9, 16, 255, 256, 1024}) {
            const std::vector<char> wav =
                makeWav({.sampleRate = 8000, .channels = channels, .seconds = 0.02});
            QTest::addRow("%d channels", channels) << QByteArray(wav.data(), qsizetype(wav.size()));
        }
        QTest::newRow("garbage") << QByteArray(4000, 'g');
        const std::vector<char> wav = makeWav({});
        QTest::newRow("header without data") << QByteArray(wav.data(), 36);
    }
    void entryReportAgreesWithThePlayer() {
        QFETCH(QByteArray, bytes);
        TempFolder folder;
        const std::vector<char> entry(bytes.begin(), bytes.end());
        PackBuilder().entry(0, "sound.wav", entry).write(folder.file("one.wad"));
        AudioPack pack;
        pack.open(folder.file("one.wad"));
        const EntryReport report = reportEntry(pack, 0);

        writeWholeFile(folder.file("sound.wav"), entry);
        TMediaPlayer player;
        player.setFileName(QString::fromStdString(folder.file("sound.wav")));
        QString refusal;
        try {
            player.open();
        } catch (const EMCIDeviceError& error) {
            refusal = QString::fromUtf8(error.what());
        }
        QCOMPARE(QString::fromStdString(report.error), refusal);
        QCOMPARE(report.status == EntryReport::Status::Sound, refusal.isEmpty());
    }

    void deviceIsChosenByTheExtension() {
        TempFolder folder;
        writeWholeFile(folder.file("s.snd"), makeWav({}));
        TMediaPlayer player;
        player.setFileName(QString::fromStdString(folder.file("s.snd")));
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.open());
        player.setFileName(QString::fromStdString(folder.file("missing.wav")));
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.open());
    }

    void playsInRealTimePausesAndStopsWhereItIs() {
        PlayerOnWindow on(0.8);
        TMediaPlayer& player = *on.player;
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));

        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QCOMPARE(on.buttons(), (ButtonStates{false, true, true}));
        QTRY_VERIFY(player.position() >= 150);

        player.press(PlayerButton::Pause);
        QCOMPARE(player.mode(), DeviceMode::Paused);
        QCOMPARE(on.buttons(), (ButtonStates{true, true, true}));
        const qint64 paused = player.position();
        QTest::qWait(150);
        QCOMPARE(player.position(), paused);

        // Pause again resumes.
        player.press(PlayerButton::Pause);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTRY_VERIFY(player.position() > paused + 50);

        player.press(PlayerButton::Stop);
        QCOMPARE(player.mode(), DeviceMode::Stopped);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));
        const qint64 stopped = player.position();
        QVERIFY(stopped > paused && stopped < player.length());
        QTest::qWait(100);
        QCOMPARE(player.position(), stopped);

        // Play goes on from where Stop left it and runs to the end, which greys Pause and Stop.
        player.press(PlayerButton::Play);
        QTest::qWait(30);
        QVERIFY(player.position() >= stopped);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
        QCOMPARE(player.position(), player.length());
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));

        // At the end, Play starts again from the beginning.
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QVERIFY(player.position() < 200);
    }

    void wholeSoundTakesItsLengthToPlay() {
        PlayerOnWindow on(0.5);
        QElapsedTimer timer;
        timer.start();
        on.player->press(PlayerButton::Play);
        QTRY_COMPARE_WITH_TIMEOUT(on.player->mode(), DeviceMode::Stopped, 3000);
        // The dummy output keeps real time: the sound is not swallowed at once.
        QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
    }

    void closeReleasesTheFileAndGreysTheButtons() {
        PlayerOnWindow on;
        on.player->press(PlayerButton::Play);
        QCOMPARE(descriptorsOn(on.path), 0);
        on.player->close();
        QCOMPARE(on.player->mode(), DeviceMode::NotOpen);
        QCOMPARE(on.buttons(), (ButtonStates{false, false, false}));
        QVERIFY(on.player->isEnabled());
        // The file can be written again and reopened.
        writeWholeFile(on.path, makeWav({.seconds = 0.3}));
        on.player->open();
        QVERIFY(qAbs(on.player->length() - 300) <= 5);
        on.player->close();
        on.player->close();  // closing with nothing open does nothing
        QCOMPARE(on.player->mode(), DeviceMode::NotOpen);
    }

    void openingAnotherSoundStopsThePlayingOne() {
        PlayerOnWindow on(1.0);
        on.player->press(PlayerButton::Play);
        QTRY_VERIFY(on.player->position() > 0);
        writeWholeFile(on.path, makeWav({.seconds = 0.4}));
        on.player->open();
        QCOMPARE(on.player->mode(), DeviceMode::Stopped);
        QCOMPARE(on.player->position(), 0);
        QVERIFY(qAbs(on.player->length() - 400) <= 5);
        QTest::qWait(100);
        QCOMPARE(on.player->position(), 0);
    }

    void mouseOnlyPressesActiveButtons() {
        PlayerOnWindow on;
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        on.other->setFocus();
        QVERIFY(on.other->hasFocus());
        QWidget* pause = on.player->buttonWidget(PlayerButton::Pause);
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(on.player->mode(), DeviceMode::Stopped);
        QVERIFY(on.other->hasFocus());

        QTest::mouseClick(on.player->buttonWidget(PlayerButton::Play), Qt::LeftButton);
        QCOMPARE(on.player->mode(), DeviceMode::Playing);
        QVERIFY(on.player->hasFocus());
        QCOMPARE(on.player->focusedButton(), PlayerButton::Play);
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(on.player->mode(), DeviceMode::Paused);
        QCOMPARE(on.player->focusedButton(), PlayerButton::Pause);
    }

    void keyboardMovesTheFocusAndPresses() {
        PlayerOnWindow on;
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        on.player->setFocus(Qt::TabFocusReason);
        QCOMPARE(on.player->focusedButton(), PlayerButton::Play);
        QTest::keyClick(on.player, Qt::Key_Left);
        QCOMPARE(on.player->focusedButton(), PlayerButton::Play);
        QTest::keyClick(on.player, Qt::Key_Space);
        QCOMPARE(on.player->mode(), DeviceMode::Playing);
        QTest::keyClick(on.player, Qt::Key_Right);
        QCOMPARE(on.player->focusedButton(), PlayerButton::Pause);
        QTest::keyClick(on.player, Qt::Key_Space);
        QCOMPARE(on.player->mode(), DeviceMode::Paused);
        QTest::keyClick(on.player, Qt::Key_Right);
        QTest::keyClick(on.player, Qt::Key_Right);
        QCOMPARE(on.player->focusedButton(), PlayerButton::Stop);
        QTest::keyClick(on.player, Qt::Key_Space);
        QCOMPARE(on.player->mode(), DeviceMode::Stopped);
    }

    void spaceWithNoSoundOpenShowsTheError() {
        PlayerOnWindow on;
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        on.player->close();
        on.player->setFocus(Qt::TabFocusReason);
        const ShownErrorBox box =
            errorBoxShownBy([&] { QTest::keyClick(on.player, Qt::Key_Space); });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("No MCI device open."));
    }

    void disabledPlayerTakesNoInput() {
        PlayerOnWindow on;
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        on.player->setEnabled(false);
        QCOMPARE(on.player->buttonWidget(PlayerButton::Play)->isEnabled(), false);
        QTest::mouseClick(on.player->buttonWidget(PlayerButton::Play), Qt::LeftButton);
        QCOMPARE(on.player->mode(), DeviceMode::Stopped);
        on.player->setFocus();
        QVERIFY(!on.player->hasFocus());
    }

    // Whatever a handler of the player's notices throws is shown, and the program goes on.
    void errorInEndOfSoundHandlingReachesTheErrorBox() {
        PlayerOnWindow on(0.2);
        connect(on.player, &TMediaPlayer::notified, on.player, [] { throw std::bad_alloc(); });
        const ShownErrorBox box = errorBoxShownBy([&] { on.player->press(PlayerButton::Play); });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("Out of memory."));
        QCOMPARE(on.player->mode(), DeviceMode::Stopped);
    }

    void notifyFlagAsksForOneNotice() {
        PlayerOnWindow on;
        int notices = 0;
        connect(on.player, &TMediaPlayer::notified, on.player, [&] { ++notices; });
        on.player->setNotify(true);
        on.player->press(PlayerButton::Play);
        QTRY_COMPARE(notices, 1);
        on.player->press(PlayerButton::Stop);
        QTest::qWait(50);
        QCOMPARE(notices, 1);
    }

    void buttonsHaveNamesAndTips() {
        TMediaPlayer player;
        QVERIFY(!player.isEnabled());
        for (const auto& [button, name] :
             {std::pair{PlayerButton::Play, "Play"}, std::pair{PlayerButton::Pause, "Pause"},
              std::pair{PlayerButton::Stop, "Stop"}}) {
            QCOMPARE(player.buttonWidget(button)->accessibleName(), QString::fromLatin1(name));
            QCOMPARE(player.buttonWidget(button)->toolTip(), QString::fromLatin1(name));
        }
        QCOMPARE(player.focusPolicy(), Qt::TabFocus);
    }
};

KESH_GUI_TEST_MAIN(MediaTest)
#include "media_test.moc"
