#include <spawn.h>
#include <sys/wait.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "application.h"
#include "application_title.h"
#include "busy_cursor.h"
#include "error_box.h"
#include "error_box_reader.h"
#include "gui_test_main.h"
#include "mci_error.h"
#include "runtime_errors.h"
#include "temp_folder.h"

extern char** environ;

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    void applicationTitle_data() {
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("title");
        QTest::newRow("first character kept") << "/opt/kesh/kesh"
                                              << "kesh";
        QTest::newRow("upper case") << "/opt/KESH"
                                    << "Kesh";
        QTest::newRow("cut at first period") << "/x/Kesh.Tool.bin"
                                             << "Kesh";
        QTest::newRow("period in folder") << "/a.b/Kesh"
                                          << "Kesh";
        QTest::newRow("root folder") << "/kesh"
                                     << "kesh";
        QTest::newRow("mixed") << "/x/form1_TEST"
                               << "form1_test";
    }
    void applicationTitle() {
        QFETCH(QString, exePath);
        QFETCH(QString, title);
        QCOMPARE(::applicationTitle(exePath), title);
    }

    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("gets a period") << "File not found"
                                       << "File not found.";
        QTest::newRow("has one") << "Format not recognised."
                                 << "Format not recognised.";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("ends below the period") << "Done!"
                                               << "Done!";
        QTest::newRow("ends with a digit") << "I/O error 131"
                                           << "I/O error 131.";
        QTest::newRow("ends with a slash") << "a/"
                                           << "a/.";
        QTest::newRow("ends with a letter beyond ASCII") << "Impossibile aprire il file perché"
                                                         << "Impossibile aprire il file perché.";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(::errorBoxText(message), shown);
    }

    // Whatever a handler throws ends in the error box, titled with the program's title, and the
    // loop goes on.
    void exceptionsFromHandlersReachTheErrorBox_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("file error") << 0 << "File not found.";
        QTest::newRow("out of memory") << 1 << "Out of memory.";
        QTest::newRow("device error") << 2 << "No MCI device open.";
        QTest::newRow("bad_alloc") << 3 << "Out of memory.";
        QTest::newRow("any std::exception") << 4 << "boom.";
    }
    void exceptionsFromHandlersReachTheErrorBox() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const ShownErrorBox box = errorBoxShownBy([kind] {
            QTimer::singleShot(0, qApp, [kind] {
                TApplication::run([kind] {
                    switch (kind) {
                        case 0:
                            throw EInOutError(2);
                        case 1:
                            throw EOutOfMemory();
                        case 2:
                            throw EMCIDeviceError("No MCI device open");
                        case 3:
                            throw std::bad_alloc();
                        default:
                            throw std::runtime_error("boom");
                    }
                });
            });
        });
        QVERIFY(box.shown);
        QCOMPARE(box.text, text);
        QCOMPARE(box.title, TApplication::instance()->title());
        QCOMPARE(box.title, QStringLiteral("forms_test"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        bool loopGoesOn = false;
        QTimer::singleShot(0, qApp, [&] { loopGoesOn = true; });
        QTRY_VERIFY(loopGoesOn);
    }

    // An event handler of the program's own that throws is caught by the application's notify().
    void exceptionFromAnEventHandlerReachesTheErrorBox() {
        class Throwing : public QObject {
        public:
            bool event(QEvent* event) override {
                if (event->type() == QEvent::User) throw EInOutError(5);
                return QObject::event(event);
            }
        } throwing;
        const ShownErrorBox box = errorBoxShownBy(
            [&] { QCoreApplication::postEvent(&throwing, new QEvent(QEvent::User)); });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("File access denied."));
    }

    // An error box that no test drives is closed at once and fails the test with its text.
    void unexpectedErrorBoxFailsTheTestAtOnce() {
        bool closed = false;
        QElapsedTimer timer;
        timer.start();
        QEXPECT_FAIL("", "the guard fails the test on purpose", Continue);
        QTimer::singleShot(0, qApp, [&] {
            TApplication::run([] { throw EInOutError(2); });
            closed = true;
        });
        QTRY_VERIFY(closed);
        QVERIFY(timer.elapsed() < 2000);
    }

    // The program's files go beside its executable: its path is taken byte for byte, also from a
    // folder whose name is no valid UTF-8 (a copy of this test runs from one and checks).
    void executablePathKeepsTheBytesOfItsFolder() {
        if (const char* expected = std::getenv("KESH_EXPECT_EXE")) {
            QCOMPARE(QByteArray::fromStdString(TApplication::instance()->exeFileName()),
                     QByteArray(expected));
            return;
        }
        TempFolder folder;
        const std::filesystem::path odd = folder.path() / "caf\xE9 \xFF";
        std::filesystem::create_directory(odd);
        const std::filesystem::path copy = odd / "forms_test";
        std::filesystem::copy_file("/proc/self/exe", copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        // Started by its bytes: no QString names the folder either.
        ::setenv("KESH_EXPECT_EXE", copy.c_str(), 1);
        char* arguments[] = {const_cast<char*>(copy.c_str()),
                             const_cast<char*>("executablePathKeepsTheBytesOfItsFolder"), nullptr};
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, copy.c_str(), nullptr, nullptr, arguments, environ);
        ::unsetenv("KESH_EXPECT_EXE");
        QCOMPARE(spawned, 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void busyCursorIsOneOverrideWhateverTheCalls() {
        QVERIFY(!QGuiApplication::overrideCursor());
        {
            BusyCursorScope busy;
            setBusyCursor(true);
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            busy.off();
            QVERIFY(!QGuiApplication::overrideCursor());
            setBusyCursor(true);
        }
        // The scope gives the normal cursor back on the way out, however it is left.
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!busyCursorShown());
    }
};

KESH_GUI_TEST_MAIN(FormsTest)
#include "forms_test.moc"
