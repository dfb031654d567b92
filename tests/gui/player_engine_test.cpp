// The player engine with no audio output and no real time: the press table (mode × button →
// what the output is told) and the rules for its notices, row by row, over an output that only
// records what it is told and ends a playback when the test says so.
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/media/mci_error.h"
#include "platform/media/player_engine.h"
#include "platform/media/player_rules.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"

using namespace kesh;

Q_DECLARE_METATYPE(DeviceMode)
Q_DECLARE_METATYPE(PlayerButton)

namespace {

// An output that writes down each command, moves to the mode the command names, and ends a
// playback only through end(). Its sound is 10 frames a second, so that milliseconds are
// frames × 100.
class RecordingOutput : public SoundOutput {
public:
    explicit RecordingOutput(EndNotice notice) : notice_(std::move(notice)) {}

    void open(const std::string& path) override {
        log << "open " + QString::fromStdString(path);
        if (!openFailure.isEmpty()) throw EMCIDeviceError(openFailure.toStdString());
        mode_ = DeviceMode::Stopped;
        position = 0;
    }
    void close() override {
        log << "close";
        mode_ = DeviceMode::NotOpen;
    }
    void play() override {
        log << "play";
        if (!playFailure.isEmpty()) throw EMCIDeviceError(playFailure.toStdString());
        mode_ = DeviceMode::Playing;
        ++generation;
    }
    void pause() override {
        log << "pause";
        mode_ = DeviceMode::Paused;
    }
    void resume() override {
        log << "resume";
        if (!playFailure.isEmpty()) throw EMCIDeviceError(playFailure.toStdString());
        mode_ = DeviceMode::Playing;
        ++generation;
    }
    void stop() override {
        log << "stop";
        mode_ = DeviceMode::Stopped;
    }
    void seek(std::int64_t frame) override {
        log << QStringLiteral("seek %1").arg(frame);
        position = frame;
    }
    void setVolume(float level) override { log << QStringLiteral("volume %1").arg(level); }

    DeviceMode mode() const override { return mode_; }
    std::int64_t positionFrames() const override { return position; }
    std::int64_t lengthFrames() const override { return length; }
    int sampleRate() const override { return mode_ == DeviceMode::NotOpen ? 0 : 10; }

    bool soundEnded(unsigned notice) override {
        log << QStringLiteral("ended %1").arg(notice);
        if (!endEndsPlayback) return false;
        mode_ = DeviceMode::Stopped;
        return true;
    }
    bool outputLost() const override { return lost; }

    // Sends the end notice of `notice`, from another thread as the real output does.
    void end(unsigned notice) const {
        std::thread([this, notice] { notice_(notice); }).join();
    }
    void setMode(DeviceMode mode) { mode_ = mode; }

    QStringList log;
    std::int64_t position = 0;
    std::int64_t length = 30;
    unsigned generation = 0;
    bool endEndsPlayback = true;
    bool lost = false;
    QString openFailure;
    QString playFailure;

private:
    EndNotice notice_;
    DeviceMode mode_ = DeviceMode::NotOpen;
};

// An engine over a recording output, with a sound open unless told otherwise.
struct RecordedEngine {
    explicit RecordedEngine(bool opened = true)
        : engine([this](SoundOutput::EndNotice notice) {
              auto made = std::make_unique<RecordingOutput>(std::move(notice));
              output = made.get();
              return made;
          }) {
        engine.setFileName("/sounds/tempo.wav");
        if (opened) engine.open();
        output->log.clear();
    }

    RecordingOutput* output = nullptr;
    PlayerEngine engine;
};

}  // namespace

class PlayerEngineTest : public QObject {
    Q_OBJECT
private slots:
    // The press table: what each button does in each mode, and Play at the end of the sound.
    void pressTellsTheOutput_data() {
        QTest::addColumn<DeviceMode>("mode");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<PlayerButton>("button");
        QTest::addColumn<QString>("told");
        QTest::addColumn<DeviceMode>("after");
        using M = DeviceMode;
        using B = PlayerButton;
        QTest::newRow("stopped, Play") << M::Stopped << false << B::Play << "play" << M::Playing;
        QTest::newRow("stopped at the end, Play")
            << M::Stopped << true << B::Play << "seek 0, play" << M::Playing;
        QTest::newRow("stopped, Pause") << M::Stopped << false << B::Pause << "" << M::Stopped;
        QTest::newRow("stopped, Stop") << M::Stopped << false << B::Stop << "" << M::Stopped;
        QTest::newRow("playing, Play") << M::Playing << false << B::Play << "" << M::Playing;
        QTest::newRow("playing, Pause") << M::Playing << false << B::Pause << "pause" << M::Paused;
        QTest::newRow("playing, Stop") << M::Playing << false << B::Stop << "stop" << M::Stopped;
        QTest::newRow("paused, Play") << M::Paused << false << B::Play << "resume" << M::Playing;
        QTest::newRow("paused at the end, Play")
            << M::Paused << true << B::Play << "resume" << M::Playing;
        QTest::newRow("paused, Pause") << M::Paused << false << B::Pause << "resume" << M::Playing;
        QTest::newRow("paused, Stop") << M::Paused << false << B::Stop << "stop" << M::Stopped;
    }
    void pressTellsTheOutput() {
        QFETCH(DeviceMode, mode);
        QFETCH(bool, atEnd);
        QFETCH(PlayerButton, button);
        QFETCH(QString, told);
        QFETCH(DeviceMode, after);
        RecordedEngine on;
        on.output->setMode(mode);
        on.output->position = atEnd ? on.output->length : 12;
        QSignalSpy modes(&on.engine, &PlayerEngine::modeChanged);
        on.engine.press(button);
        QCOMPARE(on.output->log.join(", "), told);
        QCOMPARE(on.engine.mode(), after);
        // The view hears of the mode after every press, also one that changed nothing.
        QCOMPARE(modes.count(), 1);
        QCOMPARE(modes.at(0).at(0).value<DeviceMode>(), after);
    }

    // With no sound open every button says so, and the output is told nothing.
    void pressWithNoSoundOpenIsRefused_data() {
        QTest::addColumn<PlayerButton>("button");
        QTest::newRow("Play") << PlayerButton::Play;
        QTest::newRow("Pause") << PlayerButton::Pause;
        QTest::newRow("Stop") << PlayerButton::Stop;
    }
    void pressWithNoSoundOpenIsRefused() {
        QFETCH(PlayerButton, button);
        RecordedEngine on(false);
        QSignalSpy failures(&on.engine, &PlayerEngine::failed);
        QString refusal;
        try {
            on.engine.press(button);
        } catch (const EMCIDeviceError& error) {
            refusal = QString::fromUtf8(error.what());
        }
        QCOMPARE(refusal, QStringLiteral("No MCI device open"));
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), refusal);
        QCOMPARE(on.output->log, QStringList());
    }

    // An output that cannot be opened again fails the press: failed() tells the text, the
    // exception carries it on, and the mode stays.
    void playThatFailsIsReported_data() {
        QTest::addColumn<DeviceMode>("mode");
        QTest::newRow("Play") << DeviceMode::Stopped;
        QTest::newRow("resume") << DeviceMode::Paused;
    }
    void playThatFailsIsReported() {
        QFETCH(DeviceMode, mode);
        RecordedEngine on;
        on.output->setMode(mode);
        on.output->playFailure = "Could not connect to PulseAudio server";
        QSignalSpy failures(&on.engine, &PlayerEngine::failed);
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, on.engine.press(PlayerButton::Play));
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), on.output->playFailure);
        QCOMPARE(on.engine.mode(), mode);
    }

    // Open closes what was open first; a failed open reports the output's text and leaves no
    // sound open.
    void openClosesFirstAndReportsItsFailure() {
        RecordedEngine on;
        QSignalSpy failures(&on.engine, &PlayerEngine::failed);
        QSignalSpy modes(&on.engine, &PlayerEngine::modeChanged);
        on.output->openFailure = "Format not recognised.";
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, on.engine.open());
        QCOMPARE(on.output->log, (QStringList{"close", "open /sounds/tempo.wav"}));
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), on.output->openFailure);
        QCOMPARE(on.engine.mode(), DeviceMode::NotOpen);
        QCOMPARE(modes.count(), 1);
    }

    // Closing with nothing open tells the output nothing and changes nothing.
    void closeWithNothingOpenDoesNothing() {
        RecordedEngine on(false);
        QSignalSpy modes(&on.engine, &PlayerEngine::modeChanged);
        on.engine.closeSound();
        QCOMPARE(on.output->log, QStringList());
        QCOMPARE(modes.count(), 0);
    }

    // The position in milliseconds, also for a sound that claims to be endless.
    void positionAndLengthAreInMilliseconds() {
        RecordedEngine on;
        on.output->position = 25;
        // 2^56 + 3 frames: a thousand times that passes what 64 bits hold.
        on.output->length = (std::int64_t{1} << 56) + 3;
        QCOMPARE(on.engine.position(), 2500);
        QCOMPARE(on.engine.length(), Q_INT64_C(7205759403792793900));
        on.engine.closeSound();
        QCOMPARE(on.engine.position(), 0);
    }

    // The rule for an end notice that reaches the engine's thread: only the current playback's
    // ends it, and a paused one only when its output went away.
    void endNoticeRule_data() {
        QTest::addColumn<unsigned>("notice");
        QTest::addColumn<DeviceMode>("mode");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<bool>("ends");
        using M = DeviceMode;
        QTest::newRow("playing, its own notice") << 7u << M::Playing << false << true;
        QTest::newRow("playing, an older playback's") << 6u << M::Playing << false << false;
        QTest::newRow("paused at its end") << 7u << M::Paused << false << false;
        QTest::newRow("paused, output gone") << 7u << M::Paused << true << true;
        QTest::newRow("paused, output gone, older") << 6u << M::Paused << true << false;
        QTest::newRow("stopped meanwhile") << 7u << M::Stopped << false << false;
        QTest::newRow("stopped, output gone") << 7u << M::Stopped << true << false;
        QTest::newRow("closed meanwhile") << 7u << M::NotOpen << false << false;
    }
    void endNoticeRule() {
        QFETCH(unsigned, notice);
        QFETCH(DeviceMode, mode);
        QFETCH(bool, lost);
        QFETCH(bool, ends);
        QCOMPARE(endNoticeEndsPlayback(
                     {.notice = notice, .current = 7u, .mode = mode, .outputLost = lost}),
                 ends);
    }

    // What the engine makes of a notice from the output: one that ends the playback is heard
    // as notified() after the mode; one the output drops is not heard at all; a lost output is
    // told as such.
    void endNoticeReachesTheListeners_data() {
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("lost");
        QTest::newRow("played to its end") << true << false;
        QTest::newRow("overtaken") << false << false;
        QTest::newRow("output gone") << true << true;
    }
    void endNoticeReachesTheListeners() {
        QFETCH(bool, ends);
        QFETCH(bool, lost);
        RecordedEngine on;
        on.engine.press(PlayerButton::Play);
        on.output->endEndsPlayback = ends;
        on.output->lost = lost;
        QStringList heard;
        connect(&on.engine, &PlayerEngine::modeChanged, this, [&](DeviceMode mode) {
            heard << (mode == DeviceMode::Stopped ? "stopped" : "other mode");
        });
        connect(&on.engine, &PlayerEngine::notified, this, [&] { heard << "notified"; });
        connect(&on.engine, &PlayerEngine::outputLost, this, [&] { heard << "lost"; });
        on.output->end(on.output->generation);
        // Handed over to the engine's thread, not acted on in the output's.
        QCOMPARE(heard, QStringList());
        QTRY_COMPARE(on.output->log.size(), 2);
        QCOMPARE(on.output->log.last(), QStringLiteral("ended %1").arg(on.output->generation));
        QCoreApplication::processEvents();
        QStringList expected;
        if (lost) expected << "lost";
        if (ends)
            expected << "stopped"
                     << "notified";
        QCOMPARE(heard, expected);
    }

    // Notices that arrive together are each taken, in the order they were sent.
    void noticesAreTakenInOrder() {
        RecordedEngine on;
        on.output->endEndsPlayback = false;
        for (unsigned notice = 1; notice <= 5; ++notice) on.output->end(notice);
        QTRY_COMPARE(on.output->log.size(), 5);
        QCOMPARE(on.output->log,
                 (QStringList{"ended 1", "ended 2", "ended 3", "ended 4", "ended 5"}));
    }

    // The notify flag asks for one notice, for the next command only, delivered from the loop.
    void notifyFlagAsksForOneNotice() {
        RecordedEngine on;
        QSignalSpy notices(&on.engine, &PlayerEngine::notified);
        on.engine.setNotify(true);
        on.engine.press(PlayerButton::Play);
        QCOMPARE(notices.count(), 0);
        QTRY_COMPARE(notices.count(), 1);
        on.engine.press(PlayerButton::Stop);
        on.engine.press(PlayerButton::Play);
        QCoreApplication::processEvents();
        QCOMPARE(notices.count(), 1);
        // An open is a command too.
        on.engine.setNotify(true);
        on.engine.open();
        QTRY_COMPARE(notices.count(), 2);
    }

    // Whatever a listener to a notice throws is shown in the error box, and the engine goes on.
    void errorInANoticeListenerReachesTheErrorBox() {
        RecordedEngine on;
        on.engine.press(PlayerButton::Play);
        connect(&on.engine, &PlayerEngine::notified, this,
                [] { throw std::runtime_error("listener failed"); });
        const ShownErrorBox box = errorBoxShownBy([&] { on.output->end(on.output->generation); });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("listener failed."));
        QCOMPARE(on.engine.mode(), DeviceMode::Stopped);
        on.engine.press(PlayerButton::Play);
        QCOMPARE(on.engine.mode(), DeviceMode::Playing);
    }

    // Going to a point stays within the sound, tells the position, and needs a sound; the
    // volume goes in steps the caller chooses, between 0 and 100, told once for each change.
    void moveToStaysWithinTheSound_data() {
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<QString>("told");
        QTest::newRow("inside") << qint64(12) << "seek 12";
        QTest::newRow("before the start") << qint64(-5) << "seek 0";
        QTest::newRow("past the end") << qint64(31) << "seek 30";
    }
    void moveToStaysWithinTheSound() {
        QFETCH(qint64, frame);
        QFETCH(QString, told);
        RecordedEngine on;
        QSignalSpy moves(&on.engine, &PlayerEngine::positionChanged);
        on.engine.moveTo(frame);
        QCOMPARE(on.output->log.join(", "), told);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.at(0).at(0).toLongLong(), on.engine.position());
        on.engine.closeSound();
        on.output->log.clear();
        on.engine.moveTo(frame);
        QCOMPARE(on.output->log, QStringList());
    }
    void volumeStaysBetweenNoneAndFull() {
        RecordedEngine on;
        QSignalSpy changes(&on.engine, &PlayerEngine::volumeChanged);
        on.engine.setVolume(110);
        QCOMPARE(on.engine.volume(), 100);
        QCOMPARE(changes.count(), 0);
        on.engine.setVolume(70);
        on.engine.setVolume(-10);
        QCOMPARE(on.engine.volume(), 0);
        QCOMPARE(on.output->log, (QStringList{"volume 0.7", "volume 0"}));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(1).at(0).toInt(), 0);
    }

    // The position jumps are told: an open, a close, and Play at the end going back to 0.
    void positionJumpsAreTold() {
        RecordedEngine on;
        QSignalSpy moves(&on.engine, &PlayerEngine::positionChanged);
        on.output->position = on.output->length;
        on.engine.press(PlayerButton::Play);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.at(0).at(0).toLongLong(), 0);
        on.engine.open();
        on.engine.closeSound();
        QCOMPARE(moves.count(), 3);
    }
};

KESH_GUI_TEST_MAIN(PlayerEngineTest)
#include "player_engine_test.moc"
