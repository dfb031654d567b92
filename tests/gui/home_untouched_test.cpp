// The program keeps no settings: a run that opens, previews, plays, describes and saves leaves
// the user's home and configuration folders as they were.
#include <QHelpEvent>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "platform/forms/application.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/gui/support/unexpected_modal_guard.h"
#include "tests/support/temp_folder.h"
#include "ui/program_settings.h"

using namespace kesh;

namespace {

// Everything under `folder`.
QStringList pathsUnder(const std::filesystem::path& folder) {
    QStringList paths;
    // The iterator goes into subfolders and yields folders as well as files, so even an empty
    // folder left behind counts as written. It throws if `folder` does not exist.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths << QString::fromStdString(entry.path().string());
    return paths;
}

}  // namespace

class HomeUntouchedTest : public QObject {
    Q_OBJECT
public:
    explicit HomeUntouchedTest(std::vector<std::filesystem::path> watched)
        : watched_(std::move(watched)) {}

private slots:
    void aRunWritesNothingIntoHome() {
        // `written()` tests for emptiness, not for a change, so the watched folders must be empty
        // before the run; otherwise the last check would blame the run for older paths.
        QVERIFY2(written().isEmpty(), qPrintable(written().join(QStringLiteral(", "))));
        {
            // The inner scope destroys the window before the last check, so what its destruction
            // writes is caught too.
            PackWindow on;
            TForm1& form = on.form;
            QVERIFY(on.opened);
            // Again, so that the dialog's memory of the file chosen before is used.
            QVERIFY(openPackThroughDialog(form, on.packPath));
            on.preview(0);
            QCOMPARE(form.windowTitle(), QStringLiteral("Done."));
            on.save(0);
            // Shows that the save really wrote its file, into the program folder, so the empty
            // result below means something.
            QVERIFY(std::filesystem::exists(on.inProgram("short.wav")));
            const QPoint line = form.ListBox1->visualItemRect(form.ListBox1->item(1)).center();
            QHelpEvent rest(QEvent::ToolTip, line, form.ListBox1->viewport()->mapToGlobal(line));
            // `sendEvent` delivers before it returns, so the tip can be checked at once, without
            // hovering or waiting.
            QCoreApplication::sendEvent(form.ListBox1->viewport(), &rest);
            QVERIFY(!form.ListBox1->item(1)->toolTip().isEmpty());
            form.close();
        }
        // Lets events still queued after the close run before the folders are read.
        QCoreApplication::processEvents();
        QVERIFY2(written().isEmpty(), qPrintable(written().join(QStringLiteral(", "))));
    }

private:
    QStringList written() const {
        QStringList paths;
        for (const auto& folder : watched_) paths << pathsUnder(folder);
        return paths;
    }

    std::vector<std::filesystem::path> watched_;
};

// The test's own HOME and configuration folder, empty at the start.
int main(int argc, char** argv) {
    TempFolder folder;
    const std::filesystem::path home = folder.path() / "home";
    const std::filesystem::path config = folder.path() / "config";
    std::filesystem::create_directory(home);
    std::filesystem::create_directory(config);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The folder variables replace the user's values (last argument 1), while the driver variables
    // keep one already set (0). Qt reads its platform when the application object is constructed,
    // so they come first.
    applyWindowProgramSettings();
    TApplication application(argc, argv);
    UnexpectedModalGuard guard;
    HomeUntouchedTest test({home, config});
    return QTest::qExec(&test, argc, argv);
}

#include "home_untouched_test.moc"
