#include "file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

std::optional<QString> acceptFileDrop(QDropEvent& event) {
    const QList<QUrl> urls = event.mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile() ||
        !(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return std::nullopt;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return urls.front().toLocalFile();
}
