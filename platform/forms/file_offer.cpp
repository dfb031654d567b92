#include "platform/forms/file_offer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <exception>
#include <optional>

#include "platform/forms/application.h"

namespace kesh {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

DragRunner& dragRunner() {
    static DragRunner runner = [](QDrag& drag, Qt::DropActions allowed, Qt::DropAction proposed) {
        return drag.exec(allowed, proposed);
    };
    return runner;
}

// A dragged file's URL, written when a drop target first asks for it. Qt asks from inside the
// window system's event handling, built without exception support: nothing may leave here.
class FileOnRequest : public QMimeData {
public:
    // What the drag loop shares with its data, which may outlive it or go first.
    struct Loop {
        // Set while the drag loop runs: an error then is the drag's own to throw.
        bool running = true;
        // The write's error, when the drag loop takes it.
        std::exception_ptr failure;
    };

    FileOnRequest(FileWriter write, std::shared_ptr<Loop> loop)
        : write_(std::move(write)), loop_(std::move(loop)) {}

    QStringList formats() const override { return {kUriList}; }
    bool hasFormat(const QString& format) const override { return format == kUriList; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        if (format != kUriList) return {};
        if (!asked_) {
            asked_ = true;
            try {
                uris_ = fileUrl(write_()).toEncoded() + "\r\n";
            } catch (...) {
                report(std::current_exception());
            }
        }
        // Empty after a failed write: the target is answered at once, and takes nothing.
        return uris_ ? QVariant(*uris_) : QVariant();
    }

private:
    void report(std::exception_ptr error) const {
        if (loop_->running) {
            loop_->failure = std::move(error);
            return;
        }
        // Shown from the message loop, once the target has had its (empty) answer.
        QTimer::singleShot(0, TApplication::instance(),
                           [error] { TApplication::run([&] { std::rethrow_exception(error); }); });
    }

    FileWriter write_;
    std::shared_ptr<Loop> loop_;
    mutable bool asked_ = false;
    mutable std::optional<QByteArray> uris_;
};

std::unique_ptr<QMimeData> draggedFileData(const std::string& path) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({fileUrl(path)});
    return data;
}

}  // namespace

QUrl fileUrl(const std::string& path) {
    // Percent-encoded from the bytes, so that a file manager opens the very file.
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encoded, QUrl::StrictMode);
}

std::unique_ptr<QMimeData> copiedFileData(const std::string& path) {
    std::unique_ptr<QMimeData> data = draggedFileData(path);
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArrayLiteral("copy\n") + fileUrl(path).toEncoded());
    return data;
}

void dragFileOut(QWidget& source, FileWriter write) {
    // Not deleted here: on X11 and Wayland the target asks for the data after the drag loop has
    // returned, and Qt's platform drag lets go of the drag once the target has finished (on other
    // platforms, when the loop returns). As a child of `source` it goes with it at the latest.
    auto* drag = new QDrag(&source);
    const auto loop = std::make_shared<FileOnRequest::Loop>();
    drag->setMimeData(new FileOnRequest(std::move(write), loop));
    dragRunner()(*drag, Qt::CopyAction, Qt::CopyAction);
    loop->running = false;
    if (loop->failure) std::rethrow_exception(loop->failure);
}

void copyFileToClipboard(const std::string& path) {
    QGuiApplication::clipboard()->setMimeData(copiedFileData(path).release());
}

DragRunner setDragRunner(DragRunner runner) {
    return std::exchange(dragRunner(), std::move(runner));
}

}  // namespace kesh
