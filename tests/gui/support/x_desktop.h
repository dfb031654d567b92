#pragma once

// A desktop for the tests that meet a real file manager: the window on Qt's X11 platform beside
// pcmanfm-qt, on an X server of their own managed by openbox (tests/x-session.sh), the pointer and
// keys moved and pressed by xdotool as a user would.
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <optional>

#include "tests/gui/support/kesh_window.h"

// Runs xdotool with `arguments` while the window goes on taking events (a drag out of the window
// runs its own loop in there), and gives what it printed.
inline QString xdotool(const QStringList& arguments) {
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 20000)) {
        run.kill();
        run.waitForFinished();
        return {};
    }
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

// The xdotool steps that move the pointer from `from` to `to` in small steps, as a hand does.
inline QStringList pointerPath(QPoint from, QPoint to, int steps = 24) {
    QStringList path;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        path << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
             << "0.03";
    }
    return path;
}

// Presses the left button at `from`, drags to `to` and lets go there, or, `cancelled`, presses
// Escape before letting go.
inline void dragWithThePointer(QPoint from, QPoint to, bool cancelled = false) {
    QStringList steps{"mousemove",
                      QString::number(from.x()),
                      QString::number(from.y()),
                      "sleep",
                      "0.2",
                      "mousedown",
                      "1",
                      "sleep",
                      "0.1"};
    // Beyond the drag distance first, then on to the target.
    steps << pointerPath(from, from + QPoint(12, 0), 6) << pointerPath(from + QPoint(12, 0), to);
    steps << "sleep"
          << "0.4";
    if (cancelled)
        steps << "key"
              << "Escape"
              << "sleep"
              << "0.2";
    steps << "mouseup"
          << "1";
    xdotool(steps);
}

inline void clickAt(QPoint at) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.1", "click",
             "1", "sleep", "0.2"});
}

// Presses each of the keys (xdotool's names, "ctrl+c") in turn.
inline void pressKeys(const QStringList& keys) {
    xdotool(QStringList{"key", "--delay", "100"} + keys);
}

// pcmanfm-qt showing `folder`, in a window right of the program's. Its settings go into the test's
// own configuration folder (run-hermetic.sh).
class FileManager {
public:
    explicit FileManager(const std::filesystem::path& folder) : name_(folder.filename().c_str()) {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral("pcmanfm-qt"), {QString::fromStdString(folder.string())});
        // Its window has the folder's name.
        window_ = xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + name_ + "$"})
                      .section('\n', 0, 0);
        if (window_.isEmpty()) return;
        xdotool({"windowmove", "--sync", window_, "700", "100", "windowsize", "--sync", window_,
                 "500", "500"});
        QTest::qWait(500);
    }
    ~FileManager() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    bool shown() const { return !window_.isEmpty() && process_.state() == QProcess::Running; }

    // The window's inside on the screen.
    QRect area() const {
        const QString shell = xdotool({"getwindowgeometry", "--shell", window_});
        QRect rect;
        for (const QString& line : shell.split('\n')) {
            const QString key = line.section('=', 0, 0);
            const int value = line.section('=', 1).toInt();
            if (key == "X") rect.moveLeft(value);
            if (key == "Y") rect.moveTop(value);
            if (key == "WIDTH") rect.setWidth(value);
            if (key == "HEIGHT") rect.setHeight(value);
        }
        return rect;
    }
    // A place in its folder view that holds no file (below the first rows of icons).
    QPoint emptyPlace() const {
        const QRect inside = area();
        return inside.topLeft() + QPoint(inside.width() * 2 / 3, inside.height() * 3 / 4);
    }
    // Where the selected file is shown: the middle of the selection's colour.
    std::optional<QPoint> selectedFile() const {
        const QRect inside = area();
        const QImage shown =
            QGuiApplication::primaryScreen()
                ->grabWindow(0, inside.x(), inside.y(), inside.width(), inside.height())
                .toImage();
        const QColor selection = QGuiApplication::palette().color(QPalette::Highlight);
        QRect found;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) == selection) found |= QRect(x, y, 1, 1);
        if (found.isEmpty()) return std::nullopt;
        return inside.topLeft() + found.center();
    }

private:
    QString name_;
    QProcess process_;
    QString window_;
};

// The program's window on the screen, and where its parts are.
struct ShownPackWindow : PackWindow {
    explicit ShownPackWindow(const PackSetup& setup = {}) : PackWindow(setup) {
        exposed = QTest::qWaitForWindowExposed(&form);
    }
    QPoint line(int index) const {
        const kesh::TListBox& list = *form.ListBox1;
        const QRect rect = list.visualItemRect(list.item(index));
        return list.viewport()->mapToGlobal(rect.center() - QPoint(rect.width() / 4, 0));
    }
    QPoint button() const { return form.Button1->mapToGlobal(form.Button1->rect().center()); }

    bool exposed = false;
};

inline bool installed(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}
