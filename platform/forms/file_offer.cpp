#include "platform/forms/file_offer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace kesh {

namespace {

DragRunner& dragRunner() {
    static DragRunner runner = [](QDrag& drag, Qt::DropActions allowed, Qt::DropAction proposed) {
        return drag.exec(allowed, proposed);
    };
    return runner;
}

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

void dragFileOut(QWidget& source, const std::string& path) {
    QPointer<QDrag> drag = new QDrag(&source);
    drag->setMimeData(draggedFileData(path).release());
    dragRunner()(*drag, Qt::CopyAction, Qt::CopyAction);
    // The drag owns its data; Qt lets it go once it is over (asked again, it does so once).
    if (drag) drag->deleteLater();
}

void copyFileToClipboard(const std::string& path) {
    QGuiApplication::clipboard()->setMimeData(copiedFileData(path).release());
}

DragRunner setDragRunner(DragRunner runner) {
    return std::exchange(dragRunner(), std::move(runner));
}

}  // namespace kesh
