#include <QTest>

#include "platform/media/sound_library_preload.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"

using namespace kesh;

// Run where the libsndfile.so.1 found first lacks the library's functions (LD_LIBRARY_PATH), so
// the pack is made without it.
class PreloadTest : public QObject {
    Q_OBJECT
private slots:
    // The background load fails quietly; the preview that needs the library reports it, as it
    // does where nothing was loaded before.
    void aLibraryThatFailsToLoadIsReportedWhenASoundIsOpened() {
        KeshWindow on;
        const std::string pack = on.folder.file("sounds.wad");
        PackBuilder().entry(0, "a.wav", patternBytes(3000, 1)).write(pack);
        QVERIFY(openPackThroughDialog(on.form, pack));
        { const SoundLibraryPreload preload; }
        for (int attempt = 0; attempt < 2; ++attempt) {
            on.form.ListBox1->setCurrentRow(0);
            const ShownErrorBox box = errorBoxShownBy([&] {
                postToLoop(&on.form, [&] { QTest::mouseClick(on.form.Button1, Qt::LeftButton); });
            });
            QVERIFY(box.shown);
            QCOMPARE(box.text, QStringLiteral("Missing audio function sf_open."));
            QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        }
    }
};

KESH_GUI_TEST_MAIN(PreloadTest)
#include "preload_test.moc"
