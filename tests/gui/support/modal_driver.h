#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

// The modal windows some driver is waiting for; any other is unexpected (see
// unexpected_modal_guard.h).
class ExpectedModals {
public:
    using Matches = std::function<bool(QWidget*)>;

    static bool expected(QWidget* window) {
        return std::any_of(waiting().begin(), waiting().end(),
                           [window](const auto& entry) { return entry.second(window); });
    }
    static void add(const void* owner, Matches matches) {
        waiting().emplace_back(owner, std::move(matches));
    }
    static void remove(const void* owner) {
        auto& all = waiting();
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [owner](const auto& entry) { return entry.first == owner; }),
                  all.end());
    }

private:
    static std::vector<std::pair<const void*, Matches>>& waiting() {
        static std::vector<std::pair<const void*, Matches>> all;
        return all;
    }
};

// Drives the next modal window of type T to be shown: `handle` runs on it from the window's own
// event loop. Whatever `handle` did, also when a check in it failed and returned early, a window
// still open afterwards is rejected, so a failing test fails instead of hanging.
template <typename T>
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(T*)> handle) : handle_(std::move(handle)) {
        ExpectedModals::add(this, [](QWidget* window) { return qobject_cast<T*>(window); });
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }
    ~ModalDriver() { ExpectedModals::remove(this); }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    bool handled() const { return handled_; }

private:
    void poll() {
        QPointer<T> window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        timer_.stop();
        handled_ = true;
        // Still expected while it is being driven: handling it may run the event loop (waiting
        // for the dialog to list its folder), and the guard must not take it away meanwhile.
        handle_(window.data());
        if (window && window->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                dialog->reject();
            else
                window->close();
        }
        ExpectedModals::remove(this);
    }

    std::function<void(T*)> handle_;
    QTimer timer_;
    bool handled_ = false;
};
