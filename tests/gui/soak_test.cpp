#include <unistd.h>

#include <QTest>
#include <fstream>

#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/open_descriptors.h"

using namespace kesh;

namespace {

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT
private slots:
    // A long session of previews and saves holds its descriptors and memory flat.
    void thousandPreviewsAndSavesLeaveNothingBehind() {
        PackWindow on;
        QVERIFY(on.opened);
        auto previewAndSave = [&](int line) {
            on.select(line);
            on.form.Button1->click();
            on.form.SalvarComo1->trigger();
        };
        // Warm up: Qt's and SDL's caches, the allocator's pools.
        for (int i = 0; i < 50; ++i) previewAndSave(i % 2);
        QCoreApplication::processEvents();
        const int descriptorsBefore = openDescriptorCount();
        const long residentBefore = residentKiB();

        for (int i = 0; i < 1000; ++i) previewAndSave(i % 2);
        QCoreApplication::processEvents();
        const int descriptorsAfter = openDescriptorCount();
        const long residentAfter = residentKiB();
        qInfo("descriptors %d -> %d, resident %ld KiB -> %ld KiB", descriptorsBefore,
              descriptorsAfter, residentBefore, residentAfter);

        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
        QCOMPARE(readWholeFile(on.inProgram("long.wav")), on.pack.entryBytes(1));
        // Libraries may drop descriptors of their own meanwhile; none may be added.
        QVERIFY(descriptorsAfter <= descriptorsBefore);
        // One entry buffer kept per round would add 17 KiB (the short sound) to 66 KiB (the
        // long one) a time, 40 MiB over the run; 4 MiB leaves room for the allocator's own
        // drift and catches that. AddressSanitizer holds freed blocks back on purpose, so
        // there LeakSanitizer, at exit, is the check instead.
        if (!kSanitized) QVERIFY2(residentAfter - residentBefore <= 4096, "resident memory grew");
    }
};

KESH_GUI_TEST_MAIN(SoakTest)
#include "soak_test.moc"
