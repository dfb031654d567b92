// The real kesh, run as a child process: a pack named on its command line is opened once the
// window is up; Qt's own options still work; anything else with a "-" is refused at once.
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/sound_pack.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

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

// The environment of a session without a display: Qt could start no platform of its own.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

Finished runKesh(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = withoutDisplay()) {
    QProcess kesh;
    kesh.setProcessEnvironment(environment);
    kesh.start(program, arguments);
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
    // The command line is read before Qt starts, so a usage error needs no display.
    void otherOptionsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("unknown") << QStringList{"-bogus"} << QByteArray("unknown option -bogus");
        QTest::newRow("long") << QStringList{"--help"} << QByteArray("unknown option --help");
        QTest::newRow("after a pack")
            << QStringList{"a.wad", "-x"} << QByteArray("unknown option -x");
        QTest::newRow("Qt's option in a form Qt does not read")
            << QStringList{"-platform=offscreen"}
            << QByteArray("unknown option -platform=offscreen");
        QTest::newRow("Qt's option without its value")
            << QStringList{"a.wad", "-style"} << QByteArray("option -style needs a value");
        QTest::newRow("control characters")
            << QStringList{"-\x1b]0;title\x07"} << QByteArray("unknown option -\\x1b]0;title\\x07");
        QTest::newRow("C1 control characters")
            << QStringList{"-\xc2\x9b" "2J\xc2\x85"} << QByteArray("unknown option -\\x9b2J\\x85");
        QTest::newRow("two packs")
            << QStringList{"a.wad", "b.wad"} << QByteArray("one pack at a time");
        QTest::newRow("two packs after --")
            << QStringList{"--", "-a.wad", "-b.wad"} << QByteArray("one pack at a time");
    }
    void otherOptionsAreUsageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, reason);
        const Finished run = runKesh(QStringLiteral(KESH), arguments);
        // It ends by itself, so it never ran a window's loop.
        QVERIFY(run.exited);
        QCOMPARE(run.status, 2);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err, "kesh: " + reason + "\nusage: kesh [PACK]\n");
    }

    // Bytes that are no UTF-8 are shown escaped one by one: 0x9B alone is a control character
    // (CSI) to a terminal that reads eight-bit controls, and an overlong form or a surrogate
    // is no character, as kesh-pack shows them.
    void bytesThatAreNoUtf8AreShownEscaped_data() {
        QTest::addColumn<QByteArray>("bytes");  // as printf(1) writes them
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("a stray CSI") << QByteArray("\\233[2J") << QByteArray("\\x9b[2J");
        QTest::newRow("an overlong form")
            << QByteArray("\\340\\200\\200") << QByteArray("\\xe0\\x80\\x80");
        QTest::newRow("a surrogate")
            << QByteArray("\\355\\240\\200") << QByteArray("\\xed\\xa0\\x80");
    }
    void bytesThatAreNoUtf8AreShownEscaped() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, shown);
        const Finished run =
            runKesh(QStringLiteral("/bin/sh"),
                    {"-c", "exec \"$0\" \"$(printf '%s" + QString::fromLatin1(bytes) + "' -)\"",
                     QStringLiteral(KESH)});
        QVERIFY(run.exited);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, "kesh: unknown option -" + shown + "\nusage: kesh [PACK]\n");
    }

    // Where Qt can start no platform, kesh says so and exits 1: no abort, no core dump.
    void noDisplayIsReportedAndExitsOne_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("Qt's default platform") << QString() << QStringList{};
        QTest::newRow("X chosen in the environment") << "xcb" << QStringList{};
        QTest::newRow("Wayland chosen in the environment") << "wayland" << QStringList{};
        QTest::newRow("X chosen on the command line") << "" << QStringList{"-platform", "xcb"};
        QTest::newRow("a platform that does not exist") << "nowhere" << QStringList{};
    }
    void noDisplayIsReportedAndExitsOne() {
        QFETCH(QString, platform);
        QFETCH(QStringList, arguments);
        QProcessEnvironment environment = withoutDisplay();
        if (!platform.isEmpty()) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const Finished run = runKesh(QStringLiteral(KESH), arguments, environment);
        QVERIFY2(run.exited, run.err);
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(
            run.err.endsWith("kesh: no usable display: Qt's platform plugin could not start\n"),
            run.err);
    }

    // Qt's own options, in each form Qt reads, still reach Qt (were the platform's not passed
    // on, there would be no platform and the run would end at once), and their values are not
    // taken for the pack; after "--" a pack may start with "-".
    void aPackNamedOnTheCommandLineOpens_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("pack");
        QTest::newRow("a pack") << QStringList{"-platform", "offscreen", "sounds.wad"}
                                << "sounds.wad";
        QTest::newRow("Qt's options and a pack after --")
            << QStringList{"--platform", "offscreen", "-style=Fusion", "-qwindowtitle",
                           "other.wad",  "-reverse",  "-display",      ":99",
                           "--",         "-x.wad"}
            << "-x.wad";
    }
    void aPackNamedOnTheCommandLineOpens() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, pack);
        TempFolder folder;
        const std::string path = folder.file(pack.toStdString());
        SoundPack sounds(path);
        QProcess kesh;
        kesh.setProcessEnvironment(withoutDisplay());
        kesh.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        kesh.start(QStringLiteral(KESH), arguments);
        QVERIFY(kesh.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            holdsOpen(kesh.processId(), path) || kesh.state() == QProcess::NotRunning, 10000);
        const bool opened = holdsOpen(kesh.processId(), path);
        // Once the window is up, the audio libraries load in the background, before any sound
        // is opened.
        const auto audioLoaded = [&] {
            return hasLoaded(kesh.processId(), "libsndfile") &&
                   hasLoaded(kesh.processId(), "libSDL2");
        };
        QTRY_VERIFY_WITH_TIMEOUT(audioLoaded() || kesh.state() == QProcess::NotRunning, 10000);
        const bool preloaded = audioLoaded();
        kesh.terminate();
        if (!kesh.waitForFinished(5000)) kesh.kill();
        kesh.waitForFinished();
        QVERIFY2(opened, kesh.readAllStandardError());
        QVERIFY(preloaded);
    }

    // The pack's name is taken byte for byte, also where it is no UTF-8 (which no QString, and
    // so no QProcess argument, can carry: the shell spells it).
    void aPackNamedInAnyBytesOpens_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("Latin-1") << QByteArray("caf\xE9.wad") << QByteArray("caf\\351.wad");
        QTest::newRow("no text at all")
            << QByteArray("\xFF\xFE.wad") << QByteArray("\\377\\376.wad");
    }
    void aPackNamedInAnyBytesOpens() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, printed);
        TempFolder folder;
        const std::filesystem::path path = folder.path() / name.toStdString();
        SoundPack sounds(path.string());
        QProcess kesh;
        kesh.setProcessEnvironment(withoutDisplay());
        kesh.start(QStringLiteral("/bin/sh"),
                   {"-c", "exec \"$0\" -platform offscreen \"$1/$(printf '" + printed + "')\"",
                    QStringLiteral(KESH), QString::fromStdString(folder.path().string())});
        QVERIFY(kesh.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            holdsOpen(kesh.processId(), path) || kesh.state() == QProcess::NotRunning, 10000);
        const bool opened = holdsOpen(kesh.processId(), path);
        kesh.terminate();
        if (!kesh.waitForFinished(5000)) kesh.kill();
        kesh.waitForFinished();
        QVERIFY2(opened, kesh.readAllStandardError());
    }
};

KESH_GUI_TEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
