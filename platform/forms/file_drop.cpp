#include "platform/forms/file_drop.h"

#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <climits>

#include "platform/forms/local_files.h"

namespace kesh {

namespace {

// Whether a file URL's host is this machine: none, "localhost", or the machine's own name.
bool namesThisMachine(const QString& host) {
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QString name = thisMachineName();
    return !name.isEmpty() && host.compare(name, Qt::CaseInsensitive) == 0;
}

// The path of a file URL on this machine, its percent escapes decoded to bytes; none for any
// other URL, or for one whose path is not absolute or holds a zero byte, which no file's has.
std::optional<std::string> localPath(const QUrl& url) {
    if (!url.isLocalFile() || !namesThisMachine(url.host())) return std::nullopt;
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.contains('\0')) return std::nullopt;
    return filePathOfUrlPath(path.toStdString());
}

}  // namespace

std::optional<std::string> draggedFile(const QDropEvent& event) {
    const QList<QUrl> urls = event.mimeData()->urls();
    if (urls.size() != 1) return std::nullopt;
    return localPath(urls.front());
}

bool takeAsCopy(QDropEvent& event) {
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

std::optional<std::string> acceptFileDrop(QDropEvent& event) {
    std::optional<std::string> path = draggedFile(event);
    if (!path) {
        event.ignore();
        return std::nullopt;
    }
    if (!takeAsCopy(event)) return std::nullopt;
    return path;
}

}  // namespace kesh
