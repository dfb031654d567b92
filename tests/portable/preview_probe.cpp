// A preview and a play of a sound through the window, for the portable folder's check on a bare
// system: it is copied beside `kesh` in an unpacked folder and run there. With
// KESH_EXPECT_LIBRARY_FOLDER set, libsndfile and SDL2 must have been loaded from that folder.
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"

using namespace kesh;

namespace {

// The file that the process maps for `soname`, as /proc/self/maps names it; empty when none.
std::string mappedFile(const std::string& soname) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        if (file.size() > soname.size() && file.ends_with("/" + soname)) return file;
    }
    return {};
}

}  // namespace

class PreviewProbe : public QObject {
    Q_OBJECT
private slots:
    void previewPlays() {
        PackWindow on;
        QVERIFY(on.opened);
        on.preview(1);
        QVERIFY(on.previewFileHolds(1));
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
        TMediaPlayer& player = *on.form.MediaPlayer1;
        player.press(PlayerButton::Play);
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QTRY_VERIFY(player.position() > 100);
    }

    void librariesCameFromTheFolder_data() {
        QTest::addColumn<QString>("soname");
        QTest::newRow("libsndfile") << "libsndfile.so.1";
        QTest::newRow("SDL2") << "libSDL2-2.0.so.0";
    }
    void librariesCameFromTheFolder() {
        QFETCH(QString, soname);
        const char* folder = std::getenv("KESH_EXPECT_LIBRARY_FOLDER");
        if (!folder) QSKIP("KESH_EXPECT_LIBRARY_FOLDER is not set");
        const std::string name = soname.toStdString();
        QCOMPARE(QString::fromStdString(mappedFile(name)),
                 QString::fromStdString(std::string(folder) + "/" + name));
    }
};

KESH_GUI_TEST_MAIN(PreviewProbe)
#include "preview_probe.moc"
