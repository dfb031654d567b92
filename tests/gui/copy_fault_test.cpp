#include <sys/syscall.h>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_system_restrictions.h"

using namespace kesh;

Q_DECLARE_METATYPE(DeviceMode)

namespace {

constexpr std::uint32_t kMiB = 1 << 20;
constexpr std::uint32_t kGiB = 1u << 30;

// Record 12 holds 3 MiB from half a MiB before the pack's first GiB ends: a copy reads its
// first block there, and the rest from past the first GiB. The pack is a sparse file.
void addFarRecord(SoundPack& pack) {
    pack.builder.record(12, "far.wav", 3 * kMiB, kGiB - kMiB / 2);
}

struct CopyFault {
    const char* name;
    int line;
    // Makes the fault and runs the preview of `line`; returns the error box's text.
    std::function<QString(PackWindow&, int)> provoke;
    QString text;
};

QString previewOnFullDisk(PackWindow& w, int line, rlim_t bytes) {
    const FileSizeLimit full(bytes);
    return w.failing([&] { w.preview(line); }).text;
}

const std::vector<CopyFault>& copyFaults() {
    static const std::vector<CopyFault> table = {
        {"disk full part way", 0,
         [](PackWindow& w, int line) { return previewOnFullDisk(w, line, 1000); }, "Disk full."},
        {"disk full at the first byte", 0,
         [](PackWindow& w, int line) { return previewOnFullDisk(w, line, 0); }, "I/O error 112."},
        // The last two: their faults stay with the test's thread for good.
        {"read error part way", 12,
         [](PackWindow& w, int line) {
             std::filesystem::resize_file(w.packPath, std::uint64_t{kGiB} + 4 * kMiB);
             // Data, not a hole, which a copy would skip without a read.
             std::fstream pack(w.packPath, std::ios::in | std::ios::out | std::ios::binary);
             pack.seekp(kGiB - kMiB / 2);
             const std::vector<char> bytes(3 * kMiB, 'd');
             pack.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
             pack.close();
             if (!applyFileSystemRestriction(FileSystemRestriction::badBlocksFromOneGiB))
                 return QStringLiteral("skip");
             return w.failing([&] { w.preview(line); }).text;
         },
         "I/O error 1117."},
        // A late write error that the new file's close reports (NFS and FUSE report one there)
        // fails the preview once the copy is complete.
        {"late write error at the close", 0,
         [](PackWindow& w, int line) {
             if (!failSystemCall(SYS_close, EIO)) return QStringLiteral("skip");
             return w.failing([&] { w.preview(line); }).text;
         },
         "I/O error 1117."},
    };
    return table;
}

}  // namespace

// A preview whose copy fails keeps what the user had: the sound loaded and playing, and
// tempo.wav as it was.
class CopyFaultTest : public QObject {
    Q_OBJECT
private slots:
    // Run again where the program folder's file system makes no unnamed files (FAT, NFS): the
    // new file has a hidden name until it takes tempo.wav's, and a close that fails must fail
    // before the player lets go of its sound.
    void initTestCase() {
        if (qEnvironmentVariable("KESH_TEST_WITHOUT") == "unnamed-files" &&
            !applyFileSystemRestriction(FileSystemRestriction::noUnnamedFiles))
            QSKIP("this system cannot take unnamed files away from a process");
    }
    void aFailedCopyLeavesTheLoadedSoundPlaying_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < copyFaults().size(); ++i)
            QTest::newRow(copyFaults()[i].name) << static_cast<int>(i);
    }
    void aFailedCopyLeavesTheLoadedSoundPlaying() {
        QFETCH(int, row);
        const CopyFault& fault = copyFaults()[static_cast<std::size_t>(row)];
        PackWindow w({.adjust = addFarRecord});
        QVERIFY(w.opened);
        TMediaPlayer& player = *w.form.MediaPlayer1;
        w.preview(1);
        player.press(PlayerButton::Play);
        QTRY_VERIFY(player.position() > 0);

        const QString text = fault.provoke(w, fault.line);
        if (text == "skip") QSKIP("this system cannot make system calls fail");
        QCOMPARE(text, fault.text);
        QVERIFY(w.previewFileHolds(1));
        QCOMPARE(w.form.windowTitle(), QStringLiteral("Extracting sound..."));
        QVERIFY(player.isEnabled());
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QVERIFY(qAbs(player.length() - 1500) <= 5);
        // It goes on playing the sound it had.
        const int at = player.position();
        QTRY_VERIFY(player.position() > at);
        const std::filesystem::directory_iterator files(w.programFolder());
        QCOMPARE(std::distance(begin(files), end(files)), 1);
    }
};

KESH_GUI_TEST_MAIN(CopyFaultTest)
#include "copy_fault_test.moc"
