// With every file descriptor taken (RLIMIT_NOFILE reached while the window runs), a command that
// fails shows its error box, drawn, and the window goes on. Run offscreen and, under an X server
// of its own, on Qt's X11 platform, whose shared-memory images need a descriptor to draw a window.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <vector>

#include "platform/files/runtime_errors.h"
#include "platform/forms/drawing_threads.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"

using namespace kesh;

namespace {

// Takes every descriptor below a soft limit just above the highest one open, for its lifetime.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft() {
        ::getrlimit(RLIMIT_NOFILE, &before_);
        int highest = 2;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        const rlimit tight{static_cast<rlim_t>(highest + 1), before_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &tight);
        takeAllFree();
    }
    // Takes those that came free since (the shortage goes on).
    void takeAllFree() {
        for (int taken; (taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filling_.push_back(taken);
    }
    ~NoDescriptorsLeft() {
        for (const int taken : filling_) ::close(taken);
        ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

    // No descriptor can be had now.
    static bool noneFree() {
        const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe >= 0) ::close(probe);
        return probe < 0 && errno == EMFILE;
    }

private:
    rlimit before_{};
    std::vector<int> filling_;
};

// The critical icon's red, as the window system shows the box: a box that was never drawn has
// none of it.
bool showsTheErrorIcon(QWidget* box) {
    const QImage shown =
        box->screen()->grabWindow(box->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80) ++red;
        }
    return red >= 20;
}

// What a box showed while no descriptor was left, and whether it was drawn.
struct BoxWithoutDescriptors {
    ShownErrorBox box;
    bool drawn = false;
};

BoxWithoutDescriptors previewWithNoDescriptorsLeft(PackWindow& on, int line) {
    BoxWithoutDescriptors seen;
    seen.box = on.failing([&] { on.preview(line); },
                          [&] {
                              QWidget* box = QApplication::activeModalWidget();
                              seen.drawn =
                                  box && QTest::qWaitFor([box] { return showsTheErrorIcon(box); });
                          });
    return seen;
}

}  // namespace

class DescriptorLimitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // As the program does at its start (startProgram).
        startDrawingThreads();
        // The sanitizers' first look at a type, and the first throw, may need a descriptor:
        // done here while there are some.
        try {
            throw EInOutError(4);
        } catch (const std::exception& error) {
            // As the application's handler reads it: UBSan checks the dynamic type here.
            QVERIFY(error.what() != nullptr);
        }
    }

    void errorBoxIsDrawnAndTheWindowGoesOn() {
        PackWindow on;
        QVERIFY(on.opened);
        on.preview(0);
        QVERIFY(on.previewFileHolds(0));
        BoxWithoutDescriptors first, second;
        {
            NoDescriptorsLeft full;
            QVERIFY(NoDescriptorsLeft::noneFree());
            first = previewWithNoDescriptorsLeft(on, 1);
            // Still none left: the next failing command shows its box too.
            full.takeAllFree();
            QVERIFY(NoDescriptorsLeft::noneFree());
            second = previewWithNoDescriptorsLeft(on, 1);
        }
        QVERIFY(first.box.shown);
        QCOMPARE(first.box.text, QStringLiteral("Too many open files."));
        QCOMPARE(first.box.icon, QMessageBox::Critical);
        QVERIFY(first.drawn);
        QVERIFY(second.box.shown);
        QCOMPARE(second.box.text, QStringLiteral("Too many open files."));
        QVERIFY(second.drawn);
        // The loaded sound and its file are as they were, and the window takes the next command.
        QVERIFY(on.previewFileHolds(0));
        on.preview(1);
        QVERIFY(on.previewFileHolds(1));
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
    }
};

KESH_GUI_TEST_MAIN(DescriptorLimitTest)
#include "descriptor_limit_test.moc"
