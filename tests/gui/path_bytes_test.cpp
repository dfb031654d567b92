// Paths are bytes: a program folder whose name is no UTF-8 previews and saves, and a dropped
// file's URL names its file byte for byte, from this machine only.
#include <sched.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QTest>
#include <QUrl>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/gui/support/drag_driver.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"

using namespace kesh;

namespace {

// Set in a copy of this test started from a folder of its own: that folder, with its separator.
constexpr const char* kExpectedFolder = "KESH_EXPECT_PROGRAM_FOLDER";
// Set in a copy of this test that runs with a machine name of its own: that name.
constexpr const char* kMachineName = "KESH_MACHINE_NAME";
// Exit status of a copy that could not be given a machine name of its own.
constexpr int kNoNameOfItsOwn = 77;

// The file URL a file manager gives for `path`: each byte that is not plain ASCII escaped.
QUrl fileUrl(const QByteArray& host, const std::string& path) {
    const QByteArray escaped = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl(QString::fromLatin1("file://" + host + escaped));
}

QByteArray thisMachinesName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name) != 0) return {};
    return name;
}

}  // namespace

class PathBytesTest : public QObject {
    Q_OBJECT
private slots:
    // The test copies itself into a folder of that name and runs there, where the window finds
    // its program folder from the executable's path.
    void aProgramFolderOfAnyNamePreviewsAndSaves_data() {
        QTest::addColumn<QByteArray>("folderName");
        QTest::newRow("Latin-1") << QByteArray("caf\xE9");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9");
        QTest::newRow("no text at all") << QByteArray("\xFF\xFE %25");
    }
    void aProgramFolderOfAnyNamePreviewsAndSaves() {
        QFETCH(QByteArray, folderName);
        if (const char* expected = std::getenv(kExpectedFolder)) {
            PackWindow on;
            QVERIFY(on.opened);
            QCOMPARE(QByteArray::fromStdString(on.computedProgramFolder), QByteArray(expected));
            on.session.setProgramFolder(on.computedProgramFolder);
            on.preview(0);
            QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
            QCOMPARE(QByteArray::fromStdString(on.form.MediaPlayer1->filePath()),
                     QByteArray(expected) + "tempo.wav");
            QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Stopped);
            QVERIFY(qAbs(on.form.MediaPlayer1->length() - 400) <= 5);
            on.form.MediaPlayer1->press(PlayerButton::Play);
            QTRY_VERIFY(on.form.MediaPlayer1->position() > 0);
            on.save(1);
            QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
            return;
        }
        TempFolder folder;
        const std::filesystem::path program = folder.path() / folderName.toStdString();
        std::filesystem::create_directory(program);
        const std::filesystem::path copy = program / "path_bytes_test";
        std::filesystem::copy_file("/proc/self/exe", copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        const std::string row =
            std::string(QTest::currentTestFunction()) + ":" + QTest::currentDataTag();
        ::setenv(kExpectedFolder, (program.string() + "/").c_str(), 1);
        char* arguments[] = {const_cast<char*>(copy.c_str()), const_cast<char*>(row.c_str()),
                             nullptr};
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, copy.c_str(), nullptr, nullptr, arguments, environ);
        ::unsetenv(kExpectedFolder);
        QCOMPARE(spawned, 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // The files are the entries' bytes, in that folder.
        const SoundPack expected(folder.file("expected.wad"));
        QCOMPARE(readWholeFile((program / "tempo.wav").string()), expected.entryBytes(0));
        QCOMPARE(readWholeFile((program / "long.wav").string()), expected.entryBytes(1));
    }

    // Each byte of the path as the URL escapes it, whatever its encoding; with no host, or one
    // that is this machine.
    void aDroppedUrlOpensThePackItNames_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Latin-1 name") << QByteArray() << QByteArray("caf\xE9.wad");
        QTest::newRow("UTF-8 name") << QByteArray() << QByteArray("caf\xC3\xA9.wad");
        QTest::newRow("percent sign and space") << QByteArray() << QByteArray("100% sure.wad");
        QTest::newRow("localhost") << QByteArray("localhost") << QByteArray("p.wad");
        QTest::newRow("LocalHost") << QByteArray("LocalHost") << QByteArray("caf\xE9.wad");
        QTest::newRow("this machine") << thisMachinesName() << QByteArray("p.wad");
    }
    void aDroppedUrlOpensThePackItNames() {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, name);
        PackWindow on({.at = name.toStdString(), .open = false});
        const DragAnswer answer = dragAndDrop(on.form.ListBox1, {fileUrl(host, on.packPath)});
        QVERIFY(answer.accepted);
        QTRY_COMPARE(on.form.ListBox1->count(), 123);
        on.preview(0);
        QVERIFY(on.previewFileHolds(0));
    }

    // The machine's name as the system gives it, against the URL's host. A copy of the test
    // runs with a name of its own, which leaves the machine's alone. The longest name a machine
    // may have, 64 characters, fills a buffer of that size with no room for its end: asked that
    // way, the system gives no name, and no host but "localhost" or none is this machine.
    void aDroppedUrlIsThisMachinesByItsName_data() {
        QTest::addColumn<QByteArray>("machine");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("accepted");
        // A URL's host is read in small letters, whatever the case of the machine's name.
        const QByteArray named("Kesh-Drop-Host");
        // 64 bytes, the most a machine's name may have, in labels a URL's host may have.
        const QByteArray longest = QByteArray(31, 'k') + '.' + QByteArray(32, 'h');
        QTest::newRow("its name") << named << named << true;
        QTest::newRow("its name in capitals") << named << QByteArray("KESH-DROP-HOST") << true;
        QTest::newRow("another machine") << named << QByteArray("otherhost") << false;
        QTest::newRow("the start of its name") << named << QByteArray("Kesh-Drop") << false;
        QTest::newRow("its name and more") << named << QByteArray("Kesh-Drop-Host.lan") << false;
        QTest::newRow("localhost") << named << QByteArray("localhost") << true;
        QTest::newRow("no host") << named << QByteArray() << true;
        QTest::newRow("the longest name") << longest << longest << true;
        QTest::newRow("the longest name, another machine")
            << longest << QByteArray("otherhost") << false;
        QTest::newRow("the longest name, localhost") << longest << QByteArray("localhost") << true;
        QTest::newRow("the longest name, no host") << longest << QByteArray() << true;
    }
    void aDroppedUrlIsThisMachinesByItsName() {
        QFETCH(QByteArray, machine);
        QFETCH(QByteArray, host);
        QFETCH(bool, accepted);
        if (const char* name = std::getenv(kMachineName)) {
            utsname system{};
            QCOMPARE(::uname(&system), 0);
            QCOMPARE(QByteArray(system.nodename), QByteArray(name));
            PackWindow on({.at = "p.wad", .open = false});
            const DragAnswer answer = dragAndDrop(on.form.ListBox1, {fileUrl(host, on.packPath)});
            QCOMPARE(answer.accepted, accepted);
            if (accepted) {
                QTRY_COMPARE(on.form.ListBox1->count(), 123);
            } else {
                QCoreApplication::processEvents();
                QCOMPARE(on.form.ListBox1->count(), 0);
            }
            return;
        }
        const std::string row =
            std::string(QTest::currentTestFunction()) + ":" + QTest::currentDataTag();
        char self[] = "/proc/self/exe";
        char* arguments[] = {self, const_cast<char*>(row.c_str()), nullptr};
        ::setenv(kMachineName, machine.constData(), 1);
        const pid_t child = ::fork();
        if (child == 0) {
            // Only system calls between the fork and the exec.
            if (::unshare(CLONE_NEWUTS) != 0 ||
                ::sethostname(machine.constData(), static_cast<std::size_t>(machine.size())) != 0)
                ::_exit(kNoNameOfItsOwn);
            ::execv(self, arguments);
            ::_exit(127);
        }
        ::unsetenv(kMachineName);
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == kNoNameOfItsOwn)
            QSKIP("no machine name of its own can be given here (needs CAP_SYS_ADMIN)");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A drag the window cannot open as one pack of this machine is refused, and no pack opens:
    // several files, another machine's, a URL that is no file, or a drag that only moves.
    void aDragThatNamesNoSinglePackHereIsRefused_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<int>("actions");
        const int any = Qt::CopyAction | Qt::MoveAction;
        QTest::newRow("two files") << QStringList{"file://%1", "file://%1"} << any;
        QTest::newRow("another machine") << QStringList{"file://elsewhere.invalid%1"} << any;
        QTest::newRow("no file") << QStringList{"http://localhost%1"} << any;
        QTest::newRow("move only") << QStringList{"file://%1"} << int(Qt::MoveAction);
    }
    void aDragThatNamesNoSinglePackHereIsRefused() {
        QFETCH(QStringList, urls);
        QFETCH(int, actions);
        PackWindow on({.at = "p.wad", .open = false});
        const QString escaped =
            QString::fromLatin1(QByteArray::fromStdString(on.packPath).toPercentEncoding("/"));
        QList<QUrl> dragged;
        for (const QString& url : urls) dragged.push_back(QUrl(url.arg(escaped)));
        const DragAnswer answer = dragAndDrop(on.form.ListBox1, dragged, Qt::DropActions(actions));
        QVERIFY(!answer.accepted);
        QCoreApplication::processEvents();
        QCOMPARE(on.form.ListBox1->count(), 0);
    }
};

KESH_GUI_TEST_MAIN(PathBytesTest)
#include "path_bytes_test.moc"
