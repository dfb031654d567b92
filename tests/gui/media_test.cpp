#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "pack/audio_pack.h"
#include "pack/entry_report.h"
#include "platform/media/mci_error.h"
#include "platform/media/media_player.h"
#include "platform/media/sound_device.h"
#include "tests/gui/support/disk_output.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/moved_playback.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/pack_builder.h"
#include "tests/support/private_sound_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

Q_DECLARE_METATYPE(DeviceMode)
Q_DECLARE_METATYPE(SoundServerKind)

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

// The loudest sample of what was played.
float peakOf(const std::vector<float>& played) {
    float peak = 0;
    for (const float sample : played) peak = std::max(peak, std::abs(sample));
    return peak;
}

// Whether what was played starts as the (mono) tone starts: its first sample that is not
// silence is the tone's frame 1, frame 0 being silence itself, and `frames` more follow.
bool playedFromTheStart(const std::vector<float>& played, const ToneWav& tone, int frames) {
    const auto first = std::find_if(played.begin(), played.end(), [](float s) { return s != 0; });
    if (played.end() - first < frames) return false;
    for (int i = 0; i < frames; ++i)
        if (std::abs(first[i] - toneSample(tone, i + 1)) > 1e-3f) return false;
    return true;
}

// Sample `frame` of channel `channel` of a stereo sound whose channels differ: the tone on the
// left, the same tone inverted and at half its level on the right.
float stereoSample(const ToneWav& tone, long long frame, int channel) {
    return channel == 0 ? toneSample(tone, frame) : -0.5f * toneSample(tone, frame);
}

void writeStereoWavFile(const std::string& path, const ToneWav& tone) {
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    QVERIFY2(file, sf_strerror(nullptr));
    const auto frames = static_cast<long long>(std::llround(tone.seconds * tone.sampleRate));
    std::vector<float> samples(static_cast<std::size_t>(frames * 2));
    for (long long i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            samples[static_cast<std::size_t>(i * 2 + c)] = stereoSample(tone, i, c);
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    QCOMPARE(written, sf_count_t{frames});
}

// A 16-bit WAV file as libsndfile writes it: a 44-byte header, then the samples.
constexpr off_t kWavHeader = 44;
off_t wavBytesFor(double seconds, int sampleRate = 22050) {
    return kWavHeader + static_cast<off_t>(seconds * sampleRate) * 2;
}

// Sets a FLAC file's stream header to claim 2^36 - 1 frames, whatever it holds.
void claimEndlessFrames(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // "fLaC", the block header, then the stream information, whose bytes 13 to 17 end with the
    // 36-bit frame count.
    file.seekg(8 + 13);
    const char high = static_cast<char>(file.get() | 0x0F);
    file.seekp(8 + 13);
    file.put(high);
    for (int i = 0; i < 4; ++i) file.put(static_cast<char>(0xFF));
}

void overwriteInPlace(const std::string& path, off_t from) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(from);
    // Samples of 0x7F7F: as loud as 16 bits go, louder than any tone here.
    const std::vector<char> loud(static_cast<std::size_t>(std::filesystem::file_size(path) - from),
                                 0x7F);
    file.write(loud.data(), static_cast<std::streamsize>(loud.size()));
}

// Makes the disk output's file unable to grow, which SDL takes for its device gone, until the
// player has stopped.
void fillUp(const DiskOutput& output, const TMediaPlayer& player) {
    const FileSizeLimit full(std::filesystem::file_size(output.path()));
    QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
}

// The servers a row through a sound server runs on: PulseAudio, and PipeWire's Pulse server.
const std::vector<std::pair<SoundServerKind, QString>>& soundServers() {
    static const std::vector<std::pair<SoundServerKind, QString>> servers = {
        {SoundServerKind::PulseAudio, QStringLiteral("PulseAudio")},
        {SoundServerKind::PipeWire, QStringLiteral("PipeWire")}};
    return servers;
}

// A row of a test through a sound server, on `kind`'s server.
QTestData& serverRow(SoundServerKind kind, const QString& name, const QString& row) {
    return QTest::newRow(qPrintable(name + QStringLiteral(", ") + row)) << kind;
}

// Skips a row whose server is not installed; else starts it.
#define KESH_START_SERVER(server, kind)                                                           \
    if (PrivateSoundServer::program(kind).isEmpty())                                              \
        QSKIP(kind == SoundServerKind::PulseAudio ? "pulseaudio is not installed"                 \
                                                  : "pipewire-pulse, wireplumber or dbus-daemon " \
                                                    "is not installed");                          \
    QVERIFY2(server.start(), "the sound server did not start")

// Where the sound server's row moves its 2-second sound: 1.5 s.
constexpr std::int64_t kSeekedTo = 33075;

// A sound whose data ends before the length it was opened with, or that changes underneath it.
struct EarlyEnd {
    ToneWav tone;
    std::function<void(const std::string& path)> beforeOpening;
    std::function<void(const std::string& path)> whilePlaying;
    qint64 endsAtMs;  // -1: before the length it was opened with
};

const std::map<QString, EarlyEnd>& earlyEnds() {
    static const std::map<QString, EarlyEnd> cases = {
        {"cut short inside its data",
         {{.seconds = 2.0},
          [](const std::string& path) { ::truncate(path.c_str(), wavBytesFor(0.5)); },
          nullptr,
          500}},
        {"a FLAC header claiming 2^36 frames",
         {{.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16, .seconds = 0.5},
          claimEndlessFrames,
          nullptr,
          500}},
        {"truncated while it plays",
         {{.seconds = 2.0},
          nullptr,
          [](const std::string& path) { ::truncate(path.c_str(), wavBytesFor(1.0)); },
          -1}},
        {"emptied while it plays",
         {{.seconds = 2.0},
          nullptr,
          [](const std::string& path) { ::truncate(path.c_str(), 0); },
          -1}},
        {"overwritten in place while it plays",
         {{.seconds = 2.0},
          nullptr,
          [](const std::string& path) { overwriteInPlace(path, kWavHeader); },
          -1}},
        // Another file under the name leaves the opened one as it was: it plays to its end.
        {"replaced by a rename while it plays",
         {{.seconds = 1.0},
          nullptr,
          [](const std::string& path) {
              writeWholeFile(path + ".new", std::vector<char>(wavBytesFor(1.0), 0x7F));
              std::filesystem::rename(path + ".new", path);
          },
          1000}},
    };
    return cases;
}

}  // namespace

class MediaTest : public QObject {
    Q_OBJECT
private slots:
    // What the buttons show after the user's presses: "Play Pause" presses Play, then Pause;
    // "End" waits for the sound to play to its end, "Close" closes it as a new preview does.
    void buttonsFollowThePresses_data() {
        QTest::addColumn<QString>("presses");
        QTest::addColumn<DeviceMode>("mode");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("stop");
        QTest::newRow("opened") << "" << DeviceMode::Stopped << true << false << false;
        QTest::newRow("playing") << "Play" << DeviceMode::Playing << false << true << true;
        QTest::newRow("paused") << "Play Pause" << DeviceMode::Paused << true << true << true;
        QTest::newRow("resumed by Pause")
            << "Play Pause Pause" << DeviceMode::Playing << false << true << true;
        QTest::newRow("resumed by Play")
            << "Play Pause Play" << DeviceMode::Playing << false << true << true;
        QTest::newRow("stopped") << "Play Stop" << DeviceMode::Stopped << true << false << false;
        QTest::newRow("stopped while paused")
            << "Play Pause Stop" << DeviceMode::Stopped << true << false << false;
        QTest::newRow("played to its end")
            << "Play End" << DeviceMode::Stopped << true << false << false;
        QTest::newRow("played again")
            << "Play End Play" << DeviceMode::Playing << false << true << true;
        QTest::newRow("closed") << "Play Close" << DeviceMode::NotOpen << false << false << false;
    }
    void buttonsFollowThePresses() {
        QFETCH(QString, presses);
        QFETCH(DeviceMode, mode);
        QFETCH(bool, play);
        QFETCH(bool, pause);
        QFETCH(bool, stop);
        PlayerOnWindow on(0.3);
        TMediaPlayer& player = *on.player;
        for (const QString& press : presses.split(' ', Qt::SkipEmptyParts)) {
            if (press == "Play") player.press(PlayerButton::Play);
            if (press == "Pause") player.press(PlayerButton::Pause);
            if (press == "Stop") player.press(PlayerButton::Stop);
            if (press == "Close") player.closeSound();
            if (press == "End") QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
        }
        QCOMPARE(player.mode(), mode);
        QCOMPARE(on.buttons(), (ButtonStates{play, pause, stop}));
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
        writeWholeFile(folder.file("s.wav"), makeWav({.format = format, .seconds = 0.5}));
        TMediaPlayer player;
        player.setFileName(QString::fromStdString(folder.file("s.wav")));
        player.open();
        QCOMPARE(player.mode(), DeviceMode::Stopped);
        QVERIFY(player.buttonActive(PlayerButton::Play));
        // Played to its end, the sound turns out as long as its header said: every frame was
        // decoded. ADPCM pads its last block with at most a block's worth of frames.
        const qint64 claimed = player.length();
        player.press(PlayerButton::Play);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
        QCOMPARE(player.length(), claimed);
        QCOMPARE(player.position(), player.length());
        QVERIFY2(qAbs(player.length() - 500) <= 50, qPrintable(QString::number(player.length())));
    }

    void fileThatIsNoSoundFailsWithTheLayersText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("garbage") << QByteArray(4000, 'g') << "Format not recognised.";
        QTest::newRow("empty") << QByteArray() << "Format not recognised.";
        const std::vector<char> wav = makeWav({});
        QTest::newRow("header without data")
            << QByteArray(wav.data(), 36) << "Error in WAV file. No 'data' chunk marker.";
        // Closing the output waits for the frames it is playing: too few a second would freeze
        // the window when it quits.
        const std::vector<char> slow = makeWav({.sampleRate = 999, .seconds = 0.1});
        QTest::newRow("999 Hz") << QByteArray(slow.data(), qsizetype(slow.size()))
                                << "Unsupported sample rate";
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
        for (const int rate : {999, 1000}) {
            const std::vector<char> wav = makeWav({.sampleRate = rate, .seconds = 0.05});
            QTest::addRow("%d Hz", rate) << QByteArray(wav.data(), qsizetype(wav.size()));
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
        const EntryReport report = kesh::reportEntry(pack, 0);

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

    // The formats the output takes, at their limits: from 1,000 frames a second and from 1 to 8
    // channels a sound opens and plays to its end; one step beyond, it fails with the reason.
    void formatsAtTheOutputsLimits_data() {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("1000 Hz") << 1000 << 1 << QString();
        QTest::newRow("999 Hz") << 999 << 1 << "Unsupported sample rate";
        QTest::newRow("8 channels") << 22050 << 8 << QString();
        QTest::newRow("9 channels") << 22050 << 9 << "Unsupported number of audio channels.";
    }
    void formatsAtTheOutputsLimits() {
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        QFETCH(QString, refusal);
        PlayerOnWindow on;
        writeWholeFile(on.path,
                       makeWav({.sampleRate = sampleRate, .channels = channels, .seconds = 0.3}));
        QString shown;
        try {
            on.player->open();
        } catch (const EMCIDeviceError& error) {
            shown = QString::fromUtf8(error.what());
        }
        QCOMPARE(shown, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(on.player->mode(), DeviceMode::NotOpen);
            return;
        }
        QCOMPARE(on.player->length(), 300);
        on.player->press(PlayerButton::Play);
        QTRY_COMPARE_WITH_TIMEOUT(on.player->mode(), DeviceMode::Stopped, 3000);
        QCOMPARE(on.player->position(), on.player->length());
    }

    // A name whose last extension is "wav" or "wave", in any case, opens on the sound device;
    // any other last extension, or none (a period in a folder's name is none), has no device.
    void deviceIsChosenByTheLastExtensionInAnyCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("wav") << "s.wav" << true;
        QTest::newRow("WAV") << "S.WAV" << true;
        QTest::newRow("wave") << "s.wave" << true;
        QTest::newRow("WaVe") << "s.WaVe" << true;
        QTest::newRow("wav last of two") << "s.snd.wav" << true;
        QTest::newRow("wav, then another") << "s.wav.snd" << false;
        QTest::newRow("waves") << "s.waves" << false;
        QTest::newRow("no extension") << "wav" << false;
        QTest::newRow("a period in the folder only") << "f.wav/s" << false;
        QTest::newRow("a period at the end") << "s.wav." << false;
    }
    void deviceIsChosenByTheLastExtensionInAnyCase() {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        TempFolder folder;
        const std::filesystem::path path = folder.path() / name.toStdString();
        std::filesystem::create_directories(path.parent_path());
        writeWholeFile(path.string(), makeWav({}));
        TMediaPlayer player;
        player.setFileName(QString::fromStdString(path.string()));
        QString refusal;
        try {
            player.open();
        } catch (const EMCIDeviceError& error) {
            refusal = QString::fromUtf8(error.what());
        }
        QCOMPARE(refusal,
                 opens ? QString() : "No device plays files of the type this file name gives");
        QCOMPARE(player.mode(), opens ? DeviceMode::Stopped : DeviceMode::NotOpen);
    }

    // Pause and Stop keep the position; Play and Pause go on from there; Play at the end
    // starts again from the beginning.
    void playsInRealTimePausesAndStopsWhereItIs() {
        PlayerOnWindow on(1.0);
        TMediaPlayer& player = *on.player;
        player.press(PlayerButton::Play);
        QTRY_VERIFY(player.position() >= 150);

        player.press(PlayerButton::Pause);
        qint64 paused = player.position();
        QTest::qWait(100);
        QCOMPARE(player.position(), paused);
        // Play while paused goes on from where it paused.
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QVERIFY(player.position() >= paused);
        QTRY_VERIFY(player.position() > paused + 50);

        // Pause again resumes.
        player.press(PlayerButton::Pause);
        paused = player.position();
        player.press(PlayerButton::Pause);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QVERIFY(player.position() >= paused);
        QTRY_VERIFY(player.position() > paused + 50);

        player.press(PlayerButton::Stop);
        const qint64 stopped = player.position();
        QVERIFY(stopped > paused && stopped < player.length());
        QTest::qWait(100);
        QCOMPARE(player.position(), stopped);

        // Play goes on from where Stop left it and runs to the end.
        player.press(PlayerButton::Play);
        QVERIFY(player.position() >= stopped);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
        QCOMPARE(player.position(), player.length());

        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QVERIFY(player.position() < 200);
        // ... and plays it again, not just its end.
        QTRY_VERIFY(player.position() >= 300);
        QCOMPARE(player.mode(), DeviceMode::Playing);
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
        // The sound is read from its file as it plays, so the file is open until the close.
        QCOMPARE(descriptorsOpenOn(on.path), 1);
        on.player->closeSound();
        QCOMPARE(descriptorsOpenOn(on.path), 0);
        QVERIFY(on.player->isEnabled());
        // The file can be written again and reopened.
        writeWholeFile(on.path, makeWav({.seconds = 0.3}));
        on.player->open();
        QVERIFY(qAbs(on.player->length() - 300) <= 5);
        on.player->closeSound();
        on.player->closeSound();  // closing with nothing open does nothing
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

    // Space held down presses once, as a button does: the desktop's repeats of the key press
    // nothing (held on Pause, they would pause and resume by turns).
    void heldSpacePressesOnce() {
        PlayerOnWindow on(3.0);
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        TMediaPlayer& player = *on.player;
        player.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&player, Qt::Key_Space);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTest::keyClick(&player, Qt::Key_Right);
        QCOMPARE(player.focusedButton(), PlayerButton::Pause);
        const auto send = [&](QEvent::Type type, bool repeat) {
            QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
            QApplication::sendEvent(&player, &key);
        };
        send(QEvent::KeyPress, false);
        for (int i = 0; i < 5; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        send(QEvent::KeyRelease, false);
        QCOMPARE(player.mode(), DeviceMode::Paused);
    }

    void spaceWithNoSoundOpenShowsTheError() {
        PlayerOnWindow on;
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        on.player->closeSound();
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
    // Paused just as the sound ends, before the window has heard of the end: the notice finds
    // the sound paused and changes nothing; Play then plays the rest, nothing, and the player
    // stops as at any end.
    void pausedAtTheEndThenPlayedStopsAtTheEnd() {
        PlayerOnWindow on(0.2);
        TMediaPlayer& player = *on.player;
        player.press(PlayerButton::Play);
        // Waiting without the window's loop, so that the end notice waits too.
        for (int i = 0; i < 300 && player.position() < player.length(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCOMPARE(player.position(), player.length());
        player.press(PlayerButton::Pause);
        QTest::qWait(100);
        QCOMPARE(player.mode(), DeviceMode::Paused);
        player.press(PlayerButton::Play);
        QTRY_COMPARE(player.mode(), DeviceMode::Stopped);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));
    }

    // Moves at the sound's end: to its last frame or past its end while it plays, it ends there
    // at once; paused at its end (its end reached), back to its middle, Play plays the second
    // half and ends as any end, with one notice.
    void movesAtTheEnd_data() {
        QTest::addColumn<QString>("move");
        QTest::newRow("to the last frame while playing") << "last";
        QTest::newRow("past the end while playing") << "past";
        QTest::newRow("back to the middle, paused at the end") << "paused";
    }
    void movesAtTheEnd() {
        QFETCH(QString, move);
        PlayerOnWindow on(1.0);
        TMediaPlayer& player = *on.player;
        PlayerEngine& engine = player.engine();
        int notices = 0;
        connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
        const std::int64_t length = engine.lengthFrames();
        if (move == "paused") {
            engine.moveTo(length - 2205);
            player.press(PlayerButton::Play);
            // Without the window's loop, so that the end notice waits for the pause.
            for (int i = 0; i < 300 && engine.positionFrames() < length; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QCOMPARE(engine.positionFrames(), length);
            player.press(PlayerButton::Pause);
            QTest::qWait(100);
            QCOMPARE(player.mode(), DeviceMode::Paused);
            engine.moveTo(length / 2);
            QCOMPARE(engine.positionFrames(), length / 2);
            QElapsedTimer played;
            played.start();
            player.press(PlayerButton::Play);
            QTest::qWait(200);
            QCOMPARE(player.mode(), DeviceMode::Playing);
            QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
            // The second half took its time to play.
            QVERIFY2(played.elapsed() >= 400, qPrintable(QString::number(played.elapsed())));
        } else {
            player.press(PlayerButton::Play);
            QTRY_VERIFY(player.position() >= 100);
            engine.moveTo(move == "last" ? length - 1 : length + 1000);
            QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 1000);
        }
        QCOMPARE(engine.positionFrames(), length);
        QCOMPARE(engine.lengthFrames(), length);
        QTest::qWait(100);
        QCOMPARE(notices, 1);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));
    }

    // Moved back just as the sound ends, before the window has heard of the end (Ctrl+Left, a
    // click on the readout): the sound plays on from there, the old end's notice stops nothing,
    // and the sound's next end stops it as any end does, with one notice.
    void movedBackAtTheEndPlaysOnFromThere() {
        PlayerOnWindow on(0.3);
        TMediaPlayer& player = *on.player;
        int notices = 0;
        connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
        player.press(PlayerButton::Play);
        // Waiting without the window's loop, so that the end notice waits too.
        for (int i = 0; i < 300 && player.position() < player.length(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCOMPARE(player.position(), player.length());
        player.engine().moveTo(0);
        QTest::qWait(100);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QCOMPARE(notices, 0);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
        QCOMPARE(player.position(), player.length());
        QCOMPARE(notices, 1);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));
    }

    void errorInEndOfSoundHandlingReachesTheErrorBox() {
        PlayerOnWindow on(0.2);
        connect(on.player, &TMediaPlayer::notified, on.player, [] { throw std::bad_alloc(); });
        const ShownErrorBox box = errorBoxShownBy([&] { on.player->press(PlayerButton::Play); });
        QVERIFY(box.shown);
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

    void fileThatIsNoRegularFileFailsAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << "missing"
                                 << "System error : No such file or directory.";
        // A FIFO would keep a reader waiting for a writer that never comes.
        QTest::newRow("FIFO") << "fifo"
                              << "Format not recognised.";
        QTest::newRow("folder") << "folder"
                                << "Format not recognised.";
    }
    void fileThatIsNoRegularFileFailsAtOnce() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        TempFolder folder;
        const std::string path = folder.file("s.wav");
        if (kind == "fifo") QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        if (kind == "folder") std::filesystem::create_directory(path);
        TMediaPlayer player;
        player.setFileName(QString::fromStdString(path));
        try {
            player.open();
            QFAIL("open did not fail");
        } catch (const EMCIDeviceError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), text);
        }
        QCOMPARE(player.mode(), DeviceMode::NotOpen);
    }

    // Ten minutes, never held in memory: the file is written a block at a time and played as
    // it is read.
    void longSoundPlaysFromItsStartAndToItsEnd() {
        const ToneWav tone{.seconds = 600.0};
        TempFolder folder;
        const std::string path = folder.file("long.wav");
        writeWavFile(path, tone);
        {
            DiskOutput output;
            {
                TMediaPlayer player;
                player.setFileName(QString::fromStdString(path));
                player.open();
                QCOMPARE(player.length(), 600000);
                player.press(PlayerButton::Play);
                QTRY_VERIFY(player.position() >= 300);
                player.press(PlayerButton::Stop);
            }
            QVERIFY(playedFromTheStart(output.played(), tone, 4000));
        }
        // Its last quarter second, and the end notice, once.
        std::atomic<int> notices{0};
        std::atomic<unsigned> noticed{0};
        SoundDevice device([&](unsigned generation) {
            noticed = generation;
            ++notices;
        });
        device.open(path);
        const std::int64_t length = device.lengthFrames();
        QCOMPARE(length, std::int64_t{600 * 22050});
        device.seek(length - 22050 / 4);
        device.play();
        QTRY_COMPARE(notices.load(), 1);
        QVERIFY(device.soundEnded(noticed));
        QCOMPARE(device.mode(), DeviceMode::Stopped);
        QCOMPARE(device.positionFrames(), length);
        QCOMPARE(device.lengthFrames(), length);
        QTest::qWait(50);
        QCOMPARE(notices.load(), 1);
    }

    // A seek while the sound plays goes on from there, the first block it decoded included: no
    // stretch of the noise is like another, so a seek that went elsewhere, or a block lost or
    // played twice, would show.
    void seekWhilePlayingGoesOnFromThere() {
        const ToneWav tone{.seconds = 2.0, .noise = true};
        TempFolder folder;
        const std::string path = folder.file("tempo.wav");
        writeWavFile(path, tone);
        const std::int64_t target = 33075;  // 1.5 s
        DiskOutput output;
        {
            std::atomic<int> notices{0};
            SoundDevice device([&](unsigned) { ++notices; });
            device.open(path);
            device.play();
            QTRY_VERIFY(device.positionFrames() >= 22050 / 4);
            device.seek(target);
            QVERIFY(device.positionFrames() >= target);
            QTRY_COMPARE(notices.load(), 1);
            QCOMPARE(device.positionFrames(), device.lengthFrames());
        }
        const QString differs = playedAsMovedTo(output.played(), tone, target, 8000);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // Every frame of a stereo sound reaches the output with its channels in place, also where
    // the ring it passes through starts again at its beginning (a second holds several rings).
    void stereoSoundPlaysSampleForSample() {
        const ToneWav tone{.channels = 2, .seconds = 1.0};
        TempFolder folder;
        const std::string path = folder.file("tempo.wav");
        writeStereoWavFile(path, tone);
        if (QTest::currentTestFailed()) return;
        const auto frames = static_cast<long long>(std::llround(tone.seconds * tone.sampleRate));
        DiskOutput output;
        {
            std::atomic<int> notices{0};
            SoundDevice device([&](unsigned) { ++notices; });
            device.open(path);
            QCOMPARE(device.lengthFrames(), std::int64_t{frames});
            device.play();
            QTRY_COMPARE_WITH_TIMEOUT(notices.load(), 1, 5000);
        }
        const std::vector<float> played = output.played();
        // Frame 0 is silence on both sides; the first sample that is not is frame 1's left one.
        const auto first =
            std::find_if(played.begin(), played.end(), [](float s) { return s != 0; });
        QVERIFY(played.end() - first >= (frames - 1) * 2);
        for (long long i = 1; i < frames; ++i)
            for (int c = 0; c < 2; ++c) {
                const float sample = first[(i - 1) * 2 + c];
                if (std::abs(sample - stereoSample(tone, i, c)) > 1e-3f)
                    QFAIL(qPrintable(QStringLiteral("frame %1, channel %2: %3 played, %4 expected")
                                         .arg(i)
                                         .arg(c)
                                         .arg(sample)
                                         .arg(stereoSample(tone, i, c))));
            }
    }

    // A sound that ends before the length it was opened with, because its header claimed more
    // than its data holds or because another program changed its file while it played, ends
    // there as at its end: one notice, the position at the (new) length, and only the sound's
    // own samples played, never bytes written after it was opened.
    void soundThatEndsEarlyEndsThereQuietly_data() {
        QTest::addColumn<QString>("name");
        for (const auto& [name, unused] : earlyEnds()) QTest::newRow(qPrintable(name)) << name;
    }
    void soundThatEndsEarlyEndsThereQuietly() {
        QFETCH(QString, name);
        const EarlyEnd& sound = earlyEnds().at(name);
        TempFolder folder;
        const std::string path = folder.file("tempo.wav");
        writeWavFile(path, sound.tone);
        if (sound.beforeOpening) sound.beforeOpening(path);
        DiskOutput output;
        {
            TMediaPlayer player;
            int notices = 0;
            connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
            player.setFileName(QString::fromStdString(path));
            player.open();
            const qint64 opened = player.length();
            player.press(PlayerButton::Play);
            if (sound.whilePlaying) {
                QTRY_VERIFY(player.position() >= 300);
                sound.whilePlaying(path);
            }
            QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 5000);
            QTest::qWait(100);
            QCOMPARE(notices, 1);
            QCOMPARE(player.position(), player.length());
            if (sound.endsAtMs >= 0)
                QVERIFY2(qAbs(player.length() - sound.endsAtMs) <= 5,
                         qPrintable(QString::number(player.length())));
            else
                QVERIFY2(player.length() < opened, qPrintable(QString::number(player.length())));

            // Play at the end starts again, and ends again with its notice, whatever the file;
            // a file left as it was plays all it has again.
            const qint64 firstLength = player.length();
            player.press(PlayerButton::Play);
            QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 3000);
            QTRY_COMPARE(notices, 2);
            if (!sound.whilePlaying) QCOMPARE(player.length(), firstLength);
        }
        const std::vector<float> played = output.played();
        QVERIFY(playedFromTheStart(played, sound.tone, 2000));
        QVERIFY2(peakOf(played) <= 0.5f + 1e-3f, qPrintable(QString::number(peakOf(played))));
    }

    // The output goes on from one sound to the next of the same rate and channel count: the
    // disk output holds what the first sound played after the second was opened. A sound of
    // another format reopens it, which starts the file again.
    void nextSoundOfTheSameFormatKeepsTheOutput_data() {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same format") << 22050 << 1 << true;
        QTest::newRow("another rate") << 44100 << 1 << false;
        QTest::newRow("another channel count") << 22050 << 2 << false;
    }
    void nextSoundOfTheSameFormatKeepsTheOutput() {
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        QFETCH(bool, kept);
        TempFolder folder;
        const std::string path = folder.file("tempo.wav");
        DiskOutput output;
        {
            TMediaPlayer player;
            writeWavFile(path, {.seconds = 1.0, .amplitude = 0.5});
            player.setFileName(QString::fromStdString(path));
            player.open();
            player.press(PlayerButton::Play);
            QTRY_VERIFY(player.position() >= 200);
            // As a new preview does: close, write the file again, open it.
            player.closeSound();
            writeWavFile(path, {.sampleRate = sampleRate,
                                .channels = channels,
                                .seconds = 1.0,
                                .amplitude = 0.25});
            player.open();
            player.press(PlayerButton::Play);
            QTRY_VERIFY(player.position() >= 200);
        }
        const float peak = peakOf(output.played());
        QVERIFY2(peak > 0.2f, "the second sound was not played");
        QCOMPARE(peak > 0.3f, kept);
    }

    // A notice of the sound before, already on its way when a new one is opened and played,
    // neither ends the new one's playback nor is reported for it.
    void endNoticeOfAnOldSoundNeverReachesANewOne() {
        PlayerOnWindow on(0.2);
        int notices = 0;
        connect(on.player, &TMediaPlayer::notified, on.player, [&] { ++notices; });
        on.player->press(PlayerButton::Play);
        // Without running the event loop, so that the end notice stays queued.
        for (int i = 0; i < 300 && on.player->position() < on.player->length(); ++i)
            QTest::qSleep(10);
        QCOMPARE(on.player->position(), on.player->length());
        QTest::qSleep(50);
        QCOMPARE(on.player->mode(), DeviceMode::Playing);

        on.player->closeSound();
        writeWholeFile(on.path, makeWav({.seconds = 1.0}));
        on.player->open();
        on.player->press(PlayerButton::Play);
        QTest::qWait(200);
        QCOMPARE(on.player->mode(), DeviceMode::Playing);
        QCOMPARE(notices, 0);
        QTRY_COMPARE_WITH_TIMEOUT(on.player->mode(), DeviceMode::Stopped, 3000);
        QCOMPARE(on.player->position(), on.player->length());
        QCOMPARE(notices, 1);
    }

    // Short sounds one after another, each played to its end: each ends with one notice, none
    // lost between the feeder's wake-ups; and players made, played and destroyed in a row each
    // let their feeder go at once.
    void manyShortSoundsEachEndWithTheirNotice_data() {
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("one sound played again") << false << false;
        QTest::newRow("each sound opened anew") << true << false;
        QTest::newRow("each on a player of its own") << true << true;
    }
    void manyShortSoundsEachEndWithTheirNotice() {
        QFETCH(bool, reopened);
        QFETCH(bool, destroyed);
        TempFolder folder;
        const std::string path = folder.file("tempo.wav");
        writeWholeFile(path, makeWav({.seconds = 0.03}));
        auto player = std::make_unique<TMediaPlayer>();
        player->setFileName(QString::fromStdString(path));
        player->open();
        for (int i = 0; i < 40; ++i) {
            if (destroyed) {
                player = std::make_unique<TMediaPlayer>();
                player->setFileName(QString::fromStdString(path));
            }
            if (reopened) player->open();
            int notices = 0;
            connect(player.get(), &TMediaPlayer::notified, player.get(), [&] { ++notices; });
            player->press(PlayerButton::Play);
            QTRY_COMPARE_WITH_TIMEOUT(notices, 1, 2000);
            QCOMPARE(player->mode(), DeviceMode::Stopped);
            QCOMPARE(player->position(), player->length());
            disconnect(player.get(), &TMediaPlayer::notified, nullptr, nullptr);
        }
    }

    // The output goes away while a sound plays or is paused: SDL's disk output, whose file can
    // grow no more, takes the failed write for its device gone, as when one is unplugged. The
    // sound ends where it was, as at its end, and the next Play opens the output again.
    void outputThatGoesAwayEndsTheSoundThere_data() {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("previewed");  // opened anew as a preview does, or Play pressed
        QTest::addColumn<bool>("restarted");  // stopped a while, then played and paused at once
        QTest::newRow("playing, then Play") << false << false << false;
        QTest::newRow("paused, then Play") << true << false << false;
        QTest::newRow("playing, then a preview") << false << true << false;
        QTest::newRow("paused as soon as played after a stop") << true << false << true;
    }
    void outputThatGoesAwayEndsTheSoundThere() {
        QFETCH(bool, paused);
        QFETCH(bool, previewed);
        QFETCH(bool, restarted);
        DiskOutput output;
        PlayerOnWindow on(3.0);
        TMediaPlayer& player = *on.player;
        int notices = 0;
        connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
        player.press(PlayerButton::Play);
        QTRY_VERIFY(player.position() >= 300);
        if (restarted) {
            // Stopped, the player has nothing to watch and its ring fills up; played again, the
            // output takes from that full ring and asks for nothing before the pause.
            player.press(PlayerButton::Stop);
            QTest::qWait(500);
            player.press(PlayerButton::Play);
        }
        if (paused) player.press(PlayerButton::Pause);
        fillUp(output, player);
        const qint64 kept = player.position();
        QVERIFY2(kept >= 300 && kept < 1500, qPrintable(QString::number(kept)));
        QTest::qWait(300);
        QCOMPARE(player.position(), kept);
        QCOMPARE(notices, 1);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));

        // Play opens the output again, which starts its file anew, and goes on from where the
        // sound was, to its end; a preview opens it again too, and plays from the start.
        if (previewed) player.open();
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTRY_VERIFY(player.position() >= (previewed ? 0 : kept) + 300);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 5000);
        QCOMPARE(notices, 2);
        QCOMPARE(player.position(), player.length());
        QVERIFY2(peakOf(output.played()) > 0.2f, "nothing reached the output opened again");
    }

    // Paused just as the sound ends, before the window has heard of the end (whose notice then
    // changes nothing), the output goes away: the sound ends there as at any end, once.
    void outputThatGoesAwayWhilePausedAtTheEndEndsTheSound() {
        DiskOutput output;
        PlayerOnWindow on(0.2);
        TMediaPlayer& player = *on.player;
        int notices = 0;
        connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
        player.press(PlayerButton::Play);
        // Waiting without the window's loop, so that the end notice waits too.
        for (int i = 0; i < 300 && player.position() < player.length(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCOMPARE(player.position(), player.length());
        player.press(PlayerButton::Pause);
        QTest::qWait(100);
        QCOMPARE(player.mode(), DeviceMode::Paused);
        fillUp(output, player);
        QCOMPARE(player.mode(), DeviceMode::Stopped);
        QTest::qWait(300);
        QCOMPARE(notices, 1);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));
    }

    // Opening the output again fails: the error box says why, whether Play was clicked or
    // pressed with Space, and the player stays as it was.
    void pressThatFailsShowsWhy_data() {
        QTest::addColumn<bool>("mouse");
        QTest::newRow("mouse") << true;
        QTest::newRow("Space") << false;
    }
    void pressThatFailsShowsWhy() {
        QFETCH(bool, mouse);
        DiskOutput output;
        PlayerOnWindow on(3.0);
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        TMediaPlayer& player = *on.player;
        player.press(PlayerButton::Play);
        QTRY_VERIFY(player.position() >= 300);
        fillUp(output, player);
        const std::string nowhere = on.folder.file("missing/played.raw");
        qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(nowhere));
        player.setFocus(Qt::TabFocusReason);
        const ShownErrorBox box = errorBoxShownBy([&] {
            if (mouse)
                QTest::mouseClick(player.buttonWidget(PlayerButton::Play), Qt::LeftButton);
            else
                QTest::keyClick(&player, Qt::Key_Space);
        });
        QVERIFY(box.shown);
        QVERIFY2(box.text.contains(QString::fromStdString(nowhere)), qPrintable(box.text));
        QCOMPARE(player.mode(), DeviceMode::Stopped);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));
    }

    // The sound server dies while a sound plays or is paused: the sound ends there quietly;
    // while it is away Play says why; once it is back Play plays on, and a preview of another
    // format (which needs an output of its own) plays too.
    void soundServerThatDiesEndsTheSoundThere_data() {
        QTest::addColumn<SoundServerKind>("kind");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("previewed");  // then a preview of another format, or Play
        for (const auto& [kind, name] : soundServers()) {
            serverRow(kind, name, "playing, then Play") << false << false;
            serverRow(kind, name, "paused, then Play") << true << false;
            serverRow(kind, name, "playing, then a preview") << false << true;
        }
    }
    void soundServerThatDiesEndsTheSoundThere() {
        QFETCH(SoundServerKind, kind);
        QFETCH(bool, paused);
        QFETCH(bool, previewed);
        PrivateSoundServer server({}, kind);
        KESH_START_SERVER(server, kind);
        PlayerOnWindow on(4.0);
        TMediaPlayer& player = *on.player;
        int notices = 0;
        connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
        player.press(PlayerButton::Play);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300, 5000);
        if (paused) player.press(PlayerButton::Pause);

        server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 5000);
        const qint64 kept = player.position();
        QVERIFY2(kept < 2000, qPrintable(QString::number(kept)));
        QTest::qWait(300);
        QCOMPARE(player.position(), kept);
        QCOMPARE(notices, 1);
        QCOMPARE(on.buttons(), (ButtonStates{true, false, false}));

        if (!previewed) {
            const ShownErrorBox box = errorBoxShownBy(
                [&] { TApplication::run([&] { player.press(PlayerButton::Play); }); });
            QVERIFY(box.shown);
            // SDL's own text for it.
            QVERIFY2(box.text.contains(QStringLiteral("PulseAudio")), qPrintable(box.text));
            QCOMPARE(player.mode(), DeviceMode::Stopped);
        }

        QVERIFY2(server.start(), "the sound server did not start again");
        if (previewed) {
            writeWholeFile(on.path, makeWav({.sampleRate = 44100, .seconds = 4.0}));
            player.open();
        }
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= (previewed ? 0 : kept) + 300, 5000);
        QCOMPARE(notices, 1);
    }

    // The sound server stops answering (stopped with SIGSTOP: it still takes connections and
    // answers none) just before a press, a move, a close or an open: the player does not wait
    // for it longer than a moment, where the sound library alone would wait half a minute. A
    // server that does not answer is taken for gone: the sound ends there, and a new output
    // fails with the server's text rather than waiting for it through another way to it. Once
    // the server answers again, Play plays.
    void soundServerThatStopsAnsweringNeverHoldsThePlayer_data() {
        QTest::addColumn<SoundServerKind>("kind");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("told");  // the step opens an output, whose failure is told
        QTest::addColumn<DeviceMode>("after");
        for (const auto& [kind, name] : soundServers()) {
            serverRow(kind, name, "Pause") << "Pause" << false << DeviceMode::Stopped;
            serverRow(kind, name, "Stop") << "Stop" << false << DeviceMode::Stopped;
            serverRow(kind, name, "a move while playing") << "move" << false << DeviceMode::Stopped;
            serverRow(kind, name, "Play while paused") << "resume" << false << DeviceMode::Stopped;
            serverRow(kind, name, "close") << "close" << false << DeviceMode::NotOpen;
            serverRow(kind, name, "Play on an output let go")
                << "Play" << true << DeviceMode::Stopped;
            serverRow(kind, name, "a sound of another format")
                << "open" << true << DeviceMode::NotOpen;
        }
    }
    void soundServerThatStopsAnsweringNeverHoldsThePlayer() {
        QFETCH(SoundServerKind, kind);
        QFETCH(QString, step);
        QFETCH(bool, told);
        QFETCH(DeviceMode, after);
        PrivateSoundServer server({}, kind);
        KESH_START_SERVER(server, kind);
        PlayerOnWindow on(4.0);
        TMediaPlayer& player = *on.player;
        player.press(PlayerButton::Play);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300, 5000);
        if (step == "resume") player.press(PlayerButton::Pause);
        if (step == "Play") {
            player.press(PlayerButton::Stop);
            // The output is let go a second after the sound stopped.
            QTest::qWait(1500);
        }
        if (step == "open") writeWholeFile(on.path, makeWav({.sampleRate = 44100, .seconds = 4.0}));

        server.suspend();
        QElapsedTimer took;
        took.start();
        const auto run = [&] {
            TApplication::run([&] {
                if (step == "Pause") player.press(PlayerButton::Pause);
                if (step == "Stop") player.press(PlayerButton::Stop);
                if (step == "move") player.engine().moveTo(player.engine().lengthFrames() / 2);
                if (step == "resume" || step == "Play") player.press(PlayerButton::Play);
                if (step == "close") player.closeSound();
                if (step == "open") player.open();
            });
        };
        if (told) {
            const ShownErrorBox box = errorBoxShownBy(run);
            QVERIFY(box.shown);
            QVERIFY2(box.text.contains(QStringLiteral("PulseAudio")), qPrintable(box.text));
        } else {
            run();
        }
        const qint64 waited = took.elapsed();
        QVERIFY2(waited < 5000, qPrintable(QStringLiteral("held for %1 ms").arg(waited)));
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), after, 3000);
        QCOMPARE(on.buttons(), buttonStatesFor(after));

        server.resume();
        if (after == DeviceMode::NotOpen) player.open();
        const qint64 before = player.position();
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= before + 300, 5000);
    }

    // The output goes away while the sound is stopped, when the feeder does not look at it:
    // SDL's own status tells, and Play opens the output again at once and plays on from where
    // the sound was, rather than into the output that went away.
    void outputThatGoesAwayUnderAStoppedSoundIsReopenedByPlay() {
        DiskOutput output;
        PlayerOnWindow on(3.0);
        TMediaPlayer& player = *on.player;
        int notices = 0;
        connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
        player.press(PlayerButton::Play);
        QTRY_VERIFY(player.position() >= 300);
        player.press(PlayerButton::Stop);
        const qint64 kept = player.position();
        {
            // SDL goes on writing silence for a stopped sound: the failed write loses the output.
            const FileSizeLimit full(std::filesystem::file_size(output.path()));
            QTest::qWait(300);
        }
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= kept + 300, 3000);
        QCOMPARE(notices, 0);
    }

    // The sound server restarts while a sound is stopped, when nothing watches the output: SDL
    // has seen its output go, and Play opens it again at once, on the new server, and plays on
    // from where the sound was, rather than playing into the output that went away.
    void soundServerThatRestartsUnderAStoppedSoundIsReopenedByPlay_data() {
        QTest::addColumn<SoundServerKind>("kind");
        for (const auto& [kind, name] : soundServers()) QTest::newRow(qPrintable(name)) << kind;
    }
    void soundServerThatRestartsUnderAStoppedSoundIsReopenedByPlay() {
        QFETCH(SoundServerKind, kind);
        PrivateSoundServer server({}, kind);
        KESH_START_SERVER(server, kind);
        PlayerOnWindow on(4.0);
        TMediaPlayer& player = *on.player;
        int notices = 0;
        connect(&player, &TMediaPlayer::notified, &player, [&] { ++notices; });
        player.press(PlayerButton::Play);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300, 5000);
        player.press(PlayerButton::Stop);
        const qint64 kept = player.position();

        server.kill();
        // Long enough for SDL's thread, which goes on feeding its stopped output, to find the
        // server gone.
        QTest::qWait(300);
        QVERIFY2(server.start(), "the sound server did not start again");
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= kept + 300, 3000);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QCOMPARE(notices, 0);
    }

    // Through the sound server, what is heard is the sound sample for sample: Pause and Stop
    // silence the server at once, and what it had been given but not played is played after
    // the resume, neither lost nor twice; after a seek to frame F what is heard is the sound
    // from F. The null sink takes the sound's own format, so its monitor records the very
    // samples played; without rewinds, it records each sample the sink took once. (A fresh
    // null sink may take up to two seconds to start taking a stream's frames: the waits allow
    // for it.)
    void soundServerPlaysTheSoundSampleForSample_data() {
        QTest::addColumn<SoundServerKind>("kind");
        QTest::addColumn<bool>("seek");
        for (const auto& [kind, name] : soundServers()) {
            serverRow(kind, name, "paused, resumed, stopped, played on") << false;
            serverRow(kind, name, "moved while playing") << true;
        }
    }
    void soundServerPlaysTheSoundSampleForSample() {
        QFETCH(SoundServerKind, kind);
        QFETCH(bool, seek);
        const QString recorder = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (recorder.isEmpty()) QSKIP("parec is not installed");
        PrivateSoundServer server("format=float32le rate=22050 channels=1 norewinds=1", kind);
        KESH_START_SERVER(server, kind);
        const ToneWav tone{.seconds = 2.0};
        TempFolder folder;
        const std::string path = folder.file("tempo.wav");
        writeWavFile(path, tone);
        std::int64_t heardAtSeek = 0;
        // The recorder holds half a second: with 20 ms it lost a quantum of PipeWire's monitor
        // now and then on a loaded machine.
        QProcess recording;
        recording.setStandardOutputFile(QString::fromStdString(folder.file("heard.raw")));
        recording.start(recorder, {"--raw", "--format=float32le", "--rate=22050", "--channels=1",
                                   "--latency-msec=500", "-d", "null.monitor"});
        QVERIFY(recording.waitForStarted(5000));
        QTest::qWait(300);
        {
            TMediaPlayer player;
            player.setFileName(QString::fromStdString(path));
            player.open();
            player.press(PlayerButton::Play);
            QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 400, 6000);
            if (seek) {
                heardAtSeek = player.engine().positionFrames();
                player.engine().moveTo(kSeekedTo);
            } else {
                player.press(PlayerButton::Pause);
                QTest::qWait(300);
                player.press(PlayerButton::Play);
                QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 900, 6000);
                player.press(PlayerButton::Stop);
                QTest::qWait(300);
                player.press(PlayerButton::Play);
            }
            QTRY_COMPARE_WITH_TIMEOUT(player.mode(), DeviceMode::Stopped, 8000);
            QCOMPARE(player.position(), player.length());
        }
        QTest::qWait(300);
        recording.terminate();
        QVERIFY(recording.waitForFinished(5000));

        // Silence (the pauses, the server's own) left out on both sides.
        const auto sounding = [](const std::vector<float>& samples) {
            std::vector<float> kept;
            std::copy_if(samples.begin(), samples.end(), std::back_inserter(kept),
                         [](float s) { return s != 0; });
            return kept;
        };
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        QVERIFY(file);
        std::vector<float> sound(static_cast<std::size_t>(info.frames));
        sf_readf_float(file, sound.data(), info.frames);
        sf_close(file);
        const std::vector<char> bytes = readWholeFile(folder.file("heard.raw"));
        std::vector<float> heard(bytes.size() / sizeof(float));
        std::memcpy(heard.data(), bytes.data(), heard.size() * sizeof(float));
        const std::vector<float> got = sounding(heard);
        // Heard: the sound from its start up to where it was moved, then the sound from there.
        const std::vector<float> after =
            seek ? sounding({sound.begin() + kSeekedTo, sound.end()}) : std::vector<float>{};
        const std::vector<float> before = sounding(sound);
        QVERIFY2(got.size() >= after.size(), qPrintable(QString::number(got.size())));
        const auto headEnd = got.end() - static_cast<std::ptrdiff_t>(after.size());
        const auto differs = std::mismatch(got.begin(), headEnd, before.begin(), before.end());
        QVERIFY2(differs.first == headEnd && (seek || differs.second == before.end()),
                 qPrintable(QStringLiteral("%1 of %2 samples heard alike, %3 heard in all")
                                .arg(differs.first - got.begin())
                                .arg(before.size())
                                .arg(got.size())));
        QVERIFY2(std::equal(headEnd, got.end(), after.begin(), after.end()),
                 "what was heard after the move is not the sound from there");
        // ... at once: no more of the old place than the sink's own 50 ms. PipeWire's Pulse
        // server tells no latency of its graph (0), so that the position read through it runs
        // ahead of what its sink takes, by 60 to 90 ms measured here: a tenth of a second there.
        const std::ptrdiff_t sinkFrames =
            kind == SoundServerKind::PipeWire ? 22050 / 10 : 22050 / 20;
        if (seek)
            QVERIFY2(qAbs((headEnd - got.begin()) - heardAtSeek) <= sinkFrames,
                     qPrintable(QStringLiteral("moved at frame %1, heard up to %2")
                                    .arg(heardAtSeek)
                                    .arg(headEnd - got.begin())));
    }

    // An output nobody has played on for a second is let go (an idle player keeps no output
    // open, and wakes no one), and the next Play opens it again and goes on from where the
    // sound was, sample for sample; within the second the output is kept.
    void idleOutputIsLetGoAndPlayGoesOnFromThere_data() {
        QTest::addColumn<QString>("press");
        QTest::newRow("paused") << "Pause";
        QTest::newRow("stopped") << "Stop";
    }
    void idleOutputIsLetGoAndPlayGoesOnFromThere() {
        QFETCH(QString, press);
        const ToneWav tone{.seconds = 2.0, .noise = true};
        TempFolder folder;
        const std::string path = folder.file("tempo.wav");
        writeWavFile(path, tone);
        DiskOutput output;
        long long kept = 0;
        {
            TMediaPlayer player;
            player.setFileName(QString::fromStdString(path));
            player.open();
            player.press(PlayerButton::Play);
            QTRY_VERIFY(player.position() >= 300);
            player.press(press == "Pause" ? PlayerButton::Pause : PlayerButton::Stop);
            kept = player.engine().positionFrames();
            QTest::qWait(700);
            QCOMPARE(descriptorsOpenOn(output.path()), 1);
            QTRY_COMPARE_WITH_TIMEOUT(descriptorsOpenOn(output.path()), 0, 1500);
            player.press(PlayerButton::Play);
            QCOMPARE(player.mode(), DeviceMode::Playing);
            QCOMPARE(descriptorsOpenOn(output.path()), 1);
            QTRY_VERIFY(player.position() >= 1000);
        }
        // The output opened again started its file anew: it holds what was played after it.
        const std::vector<float> played = output.played();
        const auto first =
            std::find_if(played.begin(), played.end(), [](float s) { return s != 0; });
        QVERIFY(played.end() - first > 4000);
        // From the very frame where the sound was, which the noise tells.
        for (int i = 0; i < 4000; ++i)
            if (std::abs(first[i] - toneSample(tone, kept + i)) > 1e-3f)
                QFAIL(qPrintable(QStringLiteral("played %1 after the output was opened again, not "
                                                "the sound's frame %2")
                                     .arg(i)
                                     .arg(kept + i)));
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
