// The window's two writes, preview and save, against every hostile target, and a FIFO as the pack.
#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>

#include "error_box_reader.h"
#include "fifo_watchdog.h"
#include "file_size_limit.h"
#include "folder_snapshot.h"
#include "gui_test_main.h"
#include "hostile_targets.h"
#include "sound_pack.h"
#include "window_driver.h"

Q_DECLARE_METATYPE(const HostileTarget*)

namespace {

// A window whose program folder holds the hostile target, a file outside that folder that links
// may point at, and the sound pack, opened from the target's place when the row says so.
struct HostileWindow {
    HostileWindow(const HostileTarget& row, const std::string& targetName)
        : target(window.inProgram(targetName)),
          pack(row.packAtTarget ? target : window.folder.file("sounds.wad")) {
        std::filesystem::create_directory(window.folder.file("outside"));
        writeWholeFile(outside(), {'k', 'e', 'e', 'p'});
        SoundPack sounds(pack);
        openPackThroughDialog(window.form, pack);
        row.make(target, outside());
    }

    std::string outside() const { return window.folder.file("outside/precious"); }

    KeshWindow window;
    std::string target;
    std::string pack;
};

}  // namespace

class HostileTargetTest : public QObject {
    Q_OBJECT
private slots:
    void writesRefuseOrSurviveAndNothingChanges_data() {
        QTest::addColumn<const HostileTarget*>("row");
        QTest::addColumn<bool>("save");
        for (const HostileTarget& row : hostileTargets()) {
            QTest::addRow("preview over %s", row.name) << &row << false;
            QTest::addRow("save over %s", row.name) << &row << true;
        }
    }
    void writesRefuseOrSurviveAndNothingChanges() {
        QFETCH(const HostileTarget*, row);
        QFETCH(bool, save);
        // Entry 0 is saved as "short.wav"; every preview goes to "tempo.wav".
        HostileWindow on(*row, save ? "short.wav" : "tempo.wav");
        TForm1& form = on.window.form;
        QCOMPARE(form.ListBox1->count(), 123);
        form.ListBox1->setCurrentRow(0);
        const auto before = folderSnapshot(on.window.folder.path());

        ShownErrorBox box;
        {
            std::optional<FileSizeLimit> full;
            if (row->fileSizeLimit) full.emplace(*row->fileSizeLimit);
            box = errorBoxShownBy([&] {
                if (save)
                    postToLoop(form.SalvarComo1, &QAction::trigger);
                else
                    postToLoop(form.Button1, &QPushButton::click);
            });
        }
        QVERIFY(box.shown);
        QCOMPARE(box.text, QString::fromStdString(row->text + "."));
        QCOMPARE(folderSnapshot(on.window.folder.path()), before);
    }

    void aFifoAsThePackFailsAtOnce() {
        KeshWindow window;
        const std::string fifo = window.folder.file("fifo.wad");
        QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
        const FifoWatchdog watchdog(fifo);
        const ShownErrorBox box = errorBoxShownBy([&] {
            typeIntoOpenDialog([&] { postToLoop(window.form.Abrir1, &QAction::trigger); },
                               QString::fromStdString(fifo));
        });
        QVERIFY2(!watchdog.fired(), "the open waited for a writer");
        QCOMPARE(box.text, QStringLiteral("File access denied."));
        QCOMPARE(window.form.ListBox1->count(), 0);
    }
};

KESH_GUI_TEST_MAIN(HostileTargetTest)
#include "hostile_target_test.moc"
