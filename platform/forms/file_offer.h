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

// Writes the file to offer and gives its path; throws when it cannot.
using FileWriter = std::function<std::string()>;

// Offers a file to other programs as a drag from `source`, with the copy action only, so that no
// drop target can move it away. The file is written by `write` only when a drop target asks for
// it, once, however often it asks; a drag that is cancelled or dropped where no file is taken
// writes nothing. Returns once the drag loop is over; the drag itself lives on until the target
// has had its data, as the window system's drag protocol needs. An error of the write is thrown
// here when the target asked during the drag loop, and otherwise shown by the application once
// the target has had its answer, so that the target is never kept waiting by an error box.
void dragFileOut(QWidget& source, FileWriter write);

// Puts the file at `path` on the clipboard, as a file manager's Copy does.
void copyFileToClipboard(const std::string& path);

// Runs a drag: QDrag::exec with the actions it allows and the one it proposes. Tests put their
// own in place to see what a drag carries without a window system's drag loop.
using DragRunner =
    std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed, Qt::DropAction proposed)>;
// Sets the runner and returns the one it replaces.
DragRunner setDragRunner(DragRunner runner);

}  // namespace kesh
