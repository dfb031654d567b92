#pragma once

#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

// For the start-up benchmark only: when the window is first exposed on the screen, write one
// byte to the descriptor the benchmark passed, then end the program once the loop has run. Call
// before showing the window.
class ShownSignal : public QObject {
public:
    explicit ShownSignal(QWidget& window) {
        window.winId();  // makes the platform window, so that its first expose is seen
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !sent_) {
            sent_ = true;
            if (const char* fd = std::getenv("KESH_BENCH_READY_FD")) {
                const char ready = 1;
                const ssize_t ignored = ::write(std::atoi(fd), &ready, 1);
                (void)ignored;
            }
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool sent_ = false;
};
