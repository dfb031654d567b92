#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

// Drives the next modal window of type T to be shown: `handle` runs on it from the window's own
// event loop. Whatever `handle` did, also when a check in it failed and returned early, a window
// still open afterwards is rejected, so a failing test fails instead of hanging.
template <typename T>
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(T*)> handle) : handle_(std::move(handle)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }

    bool handled() const { return handled_; }

private:
    void poll() {
        QPointer<T> window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        timer_.stop();
        handled_ = true;
        handle_(window.data());
        if (window && window->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                dialog->reject();
            else
                window->close();
        }
    }

    std::function<void(T*)> handle_;
    QTimer timer_;
    bool handled_ = false;
};
