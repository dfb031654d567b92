#pragma once

#include <unistd.h>

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace kesh::bench {

// For the start-up benchmark only: once the window's first paint has been flushed to the screen,
// write one byte to the descriptor the benchmark passed and end the program at once, so that
// neither the time nor the memory of anything after the first paint is counted. Make it before
// the window is shown.
//
// The first paint happens while the window or its platform window handles an event (the first
// expose, or an update request after it): each of their events is handled here, by its own
// object, and the one during which the window was painted is the one that flushed the paint.
class FirstPaintSignal : public QObject {
public:
    explicit FirstPaintSignal(QWidget& window) : widget_(window) {
        window.winId();  // makes the platform window, so that its events are seen
        window.installEventFilter(this);
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) painted_ = true;
        if (handling_ || event->type() == QEvent::Paint) return false;
        handling_ = true;
        watched->event(event);
        handling_ = false;
        if (painted_) {
            if (const char* fd = std::getenv("KESH_BENCH_READY_FD")) {
                const char ready = 1;
                const ssize_t ignored = ::write(std::atoi(fd), &ready, 1);
                (void)ignored;
            }
            ::_exit(0);
        }
        return true;
    }

private:
    QWidget& widget_;
    bool painted_ = false;
    bool handling_ = false;
};

}  // namespace kesh::bench
