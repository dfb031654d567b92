// The real kesh, run as a child process: a pack named on its command line is opened once the
// window is up; Qt's own options still work; anything else with a "-" is refused at once.
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "gui_test_main.h"
#include "open_descriptors.h"
#include "sound_pack.h"
#include "temp_folder.h"

namespace {

// Whether process `pid` has `path` open: the program keeps the pack it opened open for the run.
bool holdsOpen(qint64 pid, const std::filesystem::path& path) {
    return descriptorsOpenOn(path, std::to_string(pid)) > 0;
}

// Whether process `pid` has loaded a library whose file name starts with `name`.
bool hasLoaded(qint64 pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/" + name) != std::string::npos) return true;
    return false;
}

struct Finished {
    bool exited = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Finished runKesh(const QStringList& arguments) {
    QProcess kesh;
    kesh.start(QStringLiteral(KESH), arguments);
    Finished run;
    run.exited = kesh.waitForFinished(10000) && kesh.exitStatus() == QProcess::NormalExit;
    if (!run.exited) kesh.kill();
    kesh.waitForFinished();
    run.status = kesh.exitCode();
    run.out = kesh.readAllStandardOutput();
    run.err = kesh.readAllStandardError();
    return run;
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void otherOptionsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("unknown") << QStringList{"-bogus"} << QByteArray("unknown option -bogus");
        QTest::newRow("long") << QStringList{"--help"} << QByteArray("unknown option --help");
        QTest::newRow("after a pack")
            << QStringList{"a.wad", "-x"} << QByteArray("unknown option -x");
        QTest::newRow("control characters")
            << QStringList{"-\x1b]0;title\x07"} << QByteArray("unknown option -?]0;title?");
        QTest::newRow("two packs")
            << QStringList{"a.wad", "b.wad"} << QByteArray("one pack at a time");
    }
    void otherOptionsAreUsageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, reason);
        const Finished run = runKesh(arguments);
        // It ends by itself, so it never ran a window's loop.
        QVERIFY(run.exited);
        QCOMPARE(run.status, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("kesh: " + reason + "\nusage: kesh [PACK]\n"), run.err);
    }

    void aPackNamedOnTheCommandLineOpens() {
        TempFolder folder;
        const std::string pack = folder.file("sounds.wad");
        SoundPack sounds(pack);
        QProcess kesh;
        // Qt's own option chooses the platform: were it refused, or passed to Qt no more,
        // the run would end at once.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        kesh.setProcessEnvironment(environment);
        kesh.start(QStringLiteral(KESH), {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                          QString::fromStdString(pack)});
        QVERIFY(kesh.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            holdsOpen(kesh.processId(), pack) || kesh.state() == QProcess::NotRunning, 10000);
        const bool opened = holdsOpen(kesh.processId(), pack);
        // Opening lists the names and reads no sound: the audio libraries are not loaded.
        const bool audioLoaded =
            hasLoaded(kesh.processId(), "libsndfile") || hasLoaded(kesh.processId(), "libSDL2");
        kesh.terminate();
        if (!kesh.waitForFinished(5000)) kesh.kill();
        kesh.waitForFinished();
        QVERIFY2(opened, kesh.readAllStandardError());
        QVERIFY(!audioLoaded);
    }
};

KESH_GUI_TEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
