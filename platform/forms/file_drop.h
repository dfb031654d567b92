#pragma once

#include <optional>
#include <string>

class QDropEvent;

namespace kesh {

// For a drag entering the window, or its drop: takes it as a copy, whatever the source proposed,
// and gives its file's path, byte for byte as the URL spells it (a %E9 is the byte 0xE9, whatever
// the encoding of the folder's name). Refuses it, and gives none, when it carries several files
// or anything that is not a file on this machine (a file URL with no host, "localhost" or this
// machine's name), or cannot be had as a copy. Taken as a move, a file manager would remove the
// file once the drop is done.
std::optional<std::string> acceptFileDrop(QDropEvent& event);

// The one file of this machine that a drag carries, as acceptFileDrop() gives it; none for any
// other drag. The drag is neither taken nor refused.
std::optional<std::string> draggedFile(const QDropEvent& event);

// Takes the drag as a copy; refuses it, and gives false, when its source allows no copy.
bool takeAsCopy(QDropEvent& event);

}  // namespace kesh
