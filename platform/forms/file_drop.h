#pragma once

#include <QString>
#include <optional>

class QDropEvent;

// For a drag entering the window, or its drop: takes it as a copy, whatever the source proposed,
// and gives its file. Refuses it, and gives none, when it carries several files or anything that
// is not a local file, or cannot be had as a copy. Taken as a move, a file manager would remove
// the file once the drop is done.
std::optional<QString> acceptFileDrop(QDropEvent& event);
