// The window's two writes, preview and save, against every hostile target, and a FIFO as the pack.
#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/hostile_targets.h"

using namespace kesh;

Q_DECLARE_METATYPE(const HostileTarget*)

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
        const std::string targetName = save ? "short.wav" : "tempo.wav";
        // The pack is opened from the target's place when the row says so.
        PackWindow on({.at = row->packAtTarget ? "program/" + targetName : "sounds.wad"});
        QVERIFY(on.opened);
        // The program folder holds the hostile target; links may point at a file outside it.
        const std::string outside = on.folder.file("outside/precious");
        std::filesystem::create_directory(on.folder.file("outside"));
        writeWholeFile(outside, {'k', 'e', 'e', 'p'});
        row->make(on.inProgram(targetName), outside);
        const auto before = folderSnapshot(on.folder.path());

        ShownErrorBox box;
        {
            std::optional<FileSizeLimit> full;
            if (row->fileSizeLimit) full.emplace(*row->fileSizeLimit);
            box = on.failing([&] {
                if (save)
                    on.save(0);
                else
                    on.preview(0);
            });
        }
        QVERIFY(box.shown);
        QCOMPARE(box.text, QString::fromStdString(row->text + "."));
        QCOMPARE(folderSnapshot(on.folder.path()), before);
    }

    void aFifoAsThePackFailsAtOnce() {
        KeshWindow window;
        const std::string fifo = window.folder.file("fifo.wad");
        QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
        const FifoWatchdog watchdog(fifo);
        const ShownErrorBox box =
            errorBoxShownBy([&] { openPackThroughDialog(window.form, fifo); });
        QVERIFY2(!watchdog.fired(), "the open waited for a writer");
        QCOMPARE(box.text, QStringLiteral("File access denied."));
        QCOMPARE(window.form.ListBox1->count(), 0);
    }
};

KESH_GUI_TEST_MAIN(HostileTargetTest)
#include "hostile_target_test.moc"
