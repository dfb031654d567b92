// The signals that end a desktop program (logout and `kill` send SIGTERM, a terminal SIGHUP and
// SIGINT) end kesh as they end any Qt program, before and after the first sound, and with
// changes to the pack not written: nothing holds them back, so the process ends by that signal,
// and the pack is never written.
#include <QProcess>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/sound_pack.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

// Whether `signal` is in one of the masks the system shows for process `pid`: "SigCgt:" (caught)
// or "SigIgn:" (ignored).
bool inMasks(qint64 pid, int signal, std::initializer_list<const char*> masks) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ULL << (signal - 1);
    for (std::string line; std::getline(status, line);)
        for (const char* mask : masks)
            if (line.rfind(mask, 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit))
                return true;
    return false;
}

// Whether process `pid` catches or ignores `signal`.
bool holdsBack(qint64 pid, int signal) { return inMasks(pid, signal, {"SigCgt:", "SigIgn:"}); }

struct Ended {
    bool bySignal = false;
    int signal = 0;
};

// Sends `signal` to the running `process` and waits a bounded time for it to end.
Ended endWith(QProcess& process, int signal) {
    ::kill(static_cast<pid_t>(process.processId()), signal);
    Ended ended;
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return ended;
    }
    ended.bySignal = process.exitStatus() == QProcess::CrashExit;
    // For a process that a signal ended, Qt's exit code is the signal's number.
    ended.signal = process.exitCode();
    return ended;
}

}  // namespace

class SignalTest : public QObject {
    Q_OBJECT
private slots:
    void signalEndsTheProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("sound");
        for (const auto& [signal, name] :
             {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
              std::pair{SIGHUP, "SIGHUP"}}) {
            QTest::addRow("%s before the first sound", name) << signal << false;
            QTest::addRow("%s while a sound plays", name) << signal << true;
        }
    }
    void signalEndsTheProgram() {
        QFETCH(int, signal);
        QFETCH(bool, sound);
        TempFolder folder;
        QStringList arguments;
        if (sound) {
            writeWavFile(folder.file("tempo.wav"), {.seconds = 30.0});
            arguments << QString::fromStdString(folder.file("tempo.wav"));
        }
        QProcess child;
        child.start(QStringLiteral(SOUND_PLAYING_CHILD), arguments);
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(10000), child.readAllStandardError());
        QCOMPARE(child.readAllStandardOutput(), QByteArray("ready\n"));
        QVERIFY(!holdsBack(child.processId(), signal));
        const Ended ended = endWith(child, signal);
        QVERIFY(ended.bySignal);
        QCOMPARE(ended.signal, signal);
    }

    // Logout's SIGTERM with changes staged: the program ends at once, writes nothing, and leaves
    // only the empty staging folder, as a kill does (a later write beside it removes it).
    void sigtermEndsAWindowWithChangesNotWritten() {
        TempFolder folder;
        SoundPack sounds(folder.file("sounds.wad"));
        writeWavFile(folder.file("voice.wav"), {.sampleRate = 48000, .channels = 2, .seconds = 2});
        std::filesystem::create_directory(folder.path() / "program");
        const std::vector<char> pack = readWholeFile(folder.file("sounds.wad"));
        QProcess child;
        child.start(QStringLiteral(PACK_CHANGES_CHILD),
                    {QString::fromStdString(folder.file("sounds.wad")),
                     QString::fromStdString(folder.file("voice.wav")),
                     QString::fromStdString(folder.withSeparator() + "program/")});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(10000), child.readAllStandardError());
        QCOMPARE(child.readAllStandardOutput(), QByteArray("ready\n"));
        const auto before = folderSnapshot(folder.path());
        QCOMPARE(before.size(), 4u);
        const Ended ended = endWith(child, SIGTERM);
        QVERIFY(ended.bySignal);
        QCOMPARE(ended.signal, SIGTERM);
        QCOMPARE(readWholeFile(folder.file("sounds.wad")), pack);
        // The staged sound went with the process.
        QCOMPARE(folderSnapshot(folder.path()), before);
        for (const auto& [name, what] : before)
            if (name.starts_with("program/")) QCOMPARE(what, std::string("type 2"));
    }

    // The real kesh, its window up with a pack open.
    void signalEndsKesh() {
        TempFolder folder;
        SoundPack sounds(folder.file("sounds.wad"));
        QProcess kesh;
        kesh.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        // Not inherited from this test, which made the same settings.
        kesh.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_DFL); });
        kesh.start(QStringLiteral(KESH), {"-platform", "offscreen", "sounds.wad"});
        QVERIFY(kesh.waitForStarted());
        // The pack is held open once the window is up and its loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(
            descriptorsOpenOn(folder.file("sounds.wad"), std::to_string(kesh.processId())) > 0 ||
                kesh.state() == QProcess::NotRunning,
            10000);
        QCOMPARE(kesh.state(), QProcess::Running);
        QVERIFY(!holdsBack(kesh.processId(), SIGTERM));
        // The program's process-wide settings were made at its start: a write past the file
        // size limit fails rather than ends it.
        QVERIFY(inMasks(kesh.processId(), SIGXFSZ, {"SigIgn:"}));
        const Ended ended = endWith(kesh, SIGTERM);
        QVERIFY(ended.bySignal);
        QCOMPARE(ended.signal, SIGTERM);
    }
};

KESH_GUI_TEST_MAIN(SignalTest)
#include "signal_test.moc"
