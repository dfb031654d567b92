#include <spawn.h>
#include <sys/wait.h>

#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/files/runtime_errors.h"
#include "platform/forms/application.h"
#include "platform/forms/application_title.h"
#include "platform/forms/busy_cursor.h"
#include "platform/forms/first_paint.h"
#include "platform/forms/list_box.h"
#include "platform/media/mci_error.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

extern char** environ;

namespace {

struct ThrownError {
    const char* name;
    std::function<void()> raise;
    QString shown;  // the box's text
};

const std::vector<ThrownError>& thrownErrors() {
    static const std::vector<ThrownError> rows = {
        {"file error", [] { throw EInOutError(2); }, "File not found."},
        {"out of memory", [] { throw EOutOfMemory(); }, "Out of memory."},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"device error", [] { throw EMCIDeviceError("No MCI device open"); },
         "No MCI device open."},
        {"device error without a text", [] { throw EMCIDeviceError(""); }, "Unknown error code."},
        {"anything else", [] { throw 42; }, "Unknown exception."},
        {"has its period", [] { throw std::runtime_error("Over."); }, "Over."},
        {"empty", [] { throw std::runtime_error(""); }, ""},
        {"ends below the period", [] { throw std::runtime_error("Done!"); }, "Done!"},
        {"ends with a comma", [] { throw std::runtime_error("a,"); }, "a,"},
        {"ends with a digit", [] { throw std::runtime_error("I/O error 131"); }, "I/O error 131."},
        {"ends with a slash", [] { throw std::runtime_error("a/"); }, "a/."},
        {"ends with a letter beyond ASCII",
         [] { throw std::runtime_error("Impossibile aprire il file perch\u00E9"); },
         "Impossibile aprire il file perch\u00E9."},
    };
    return rows;
}

}  // namespace

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    // What waits for the first paint (the icon, the sound libraries, the start-up benchmark's
    // end) runs once a window has been painted, once, in the order it was asked for; asked for
    // later, it runs at once.
    void stepsAfterTheFirstPaintRunOnceInTheirOrder() {
        const auto ran = std::make_shared<QStringList>();
        afterFirstPaint(*TApplication::instance(), [ran] { *ran << "first"; });
        afterFirstPaint(*TApplication::instance(), [ran] { *ran << "second"; });
        QTest::qWait(50);
        QVERIFY(ran->isEmpty());
        QWidget window;
        window.resize(120, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(*ran, (QStringList{"first", "second"}));
        window.repaint();
        QTest::qWait(50);
        QCOMPARE(*ran, (QStringList{"first", "second"}));
        afterFirstPaint(*TApplication::instance(), [ran] { *ran << "later"; });
        QTRY_COMPARE(*ran, (QStringList{"first", "second", "later"}));
    }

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

    // Whatever a handler throws ends in the error box, titled with the program's title, and the
    // loop goes on. The box adds a period to a message whose last character sorts after it.
    void exceptionsFromHandlersReachTheErrorBox_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < thrownErrors().size(); ++i)
            QTest::newRow(thrownErrors()[i].name) << int(i);
    }
    void exceptionsFromHandlersReachTheErrorBox() {
        QFETCH(int, row);
        const ThrownError& thrown = thrownErrors()[std::size_t(row)];
        const ShownErrorBox box = errorBoxShownBy([&thrown] {
            QTimer::singleShot(0, qApp, [&thrown] { TApplication::run(thrown.raise); });
        });
        QVERIFY(box.shown);
        QCOMPARE(box.text, thrown.shown);
        QCOMPARE(box.title, QStringLiteral("forms_test"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        bool loopGoesOn = false;
        QTimer::singleShot(0, qApp, [&] { loopGoesOn = true; });
        QTRY_VERIFY(loopGoesOn);
    }

    // An event handler of the program's own that throws is caught by the application's notify().
    // The box stands over the main window, or over the dialog that is up when the error comes.
    void errorBoxStandsOverTheWindowInUse() {
        QWidget mainWindow;
        mainWindow.show();
        TApplication::instance()->setMainForm(&mainWindow);
        const auto failing = [] { TApplication::run([] { throw EInOutError(5); }); };
        ShownErrorBox box = errorBoxShownBy([&] { QTimer::singleShot(0, qApp, failing); });
        QCOMPARE(box.parent, &mainWindow);

        QDialog dialog(&mainWindow);
        ModalDriver<QDialog> inDialog([&](QDialog* shown) {
            box = errorBoxShownBy([&] { QTimer::singleShot(0, qApp, failing); });
            shown->reject();
        });
        dialog.exec();
        QCOMPARE(box.parent, &dialog);
        TApplication::instance()->setMainForm(nullptr);
    }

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

    // A line's tooltip text is asked for when the pointer first rests on the line, and kept
    // with it; an empty one (none could be had) is not kept, and is asked for again.
    void lineHintIsKeptUnlessEmpty() {
        QWidget window;
        auto* list = new TListBox(&window);
        list->setGeometry(0, 0, 200, 100);
        list->addItems({QStringLiteral("first"), QStringLiteral("second")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<int> asked;
        QStringList answers{QString(), QStringLiteral("the first line's"), QStringLiteral("a")};
        list->setLineHint([&](int line) {
            asked << line;
            return answers.takeFirst();
        });
        const auto restOn = [&](int line) {
            QToolTip::hideText();
            const QPoint at = list->visualItemRect(list->item(line)).center();
            QHelpEvent rest(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &rest);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(restOn(0), QString());
        QCOMPARE(restOn(0), QStringLiteral("the first line's"));
        QCOMPARE(restOn(0), QStringLiteral("the first line's"));
        QCOMPARE(asked, (QList<int>{0, 0}));
        QCOMPARE(restOn(1), QStringLiteral("a"));
        QCOMPARE(asked, (QList<int>{0, 0, 1}));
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
