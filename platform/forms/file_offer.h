#pragma once

#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kesh {

// The URL of the file at `path` (bytes as the system holds them), exact also for a name that is
// no valid UTF-8.
QUrl fileUrl(const std::string& path);

// The file at `path` as file managers take a copied file: its URL (text/uri-list), and GNOME's
// "x-special/gnome-copied-files" saying "copy", which its Paste reads.
std::unique_ptr<QMimeData> copiedFileData(const std::string& path);

// Offers the file at `path` to other programs as a drag from `source`, with the copy action
// only, so that no drop target can move it away. Returns once the drop is over.
void dragFileOut(QWidget& source, const std::string& path);

// Puts the file at `path` on the clipboard, as a file manager's Copy does.
void copyFileToClipboard(const std::string& path);

// Runs a drag: QDrag::exec with the actions it allows and the one it proposes. Tests put their
// own in place to see what a drag carries without a window system's drag loop.
using DragRunner =
    std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed, Qt::DropAction proposed)>;
// Sets the runner and returns the one it replaces.
DragRunner setDragRunner(DragRunner runner);

}  // namespace kesh
