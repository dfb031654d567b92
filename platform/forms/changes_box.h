#pragma once

#include <QString>

class QWidget;

namespace kesh {

// What the user chose in the box that asks about changes not written yet.
enum class ChangesAnswer { Write, Discard, Cancel };

// Asks `question` ("Write the changes to sounds.wad?") in a modal box titled `title`, with the
// buttons "Write", "Discard" and "Cancel"; Escape and the box's close button cancel.
ChangesAnswer askAboutChanges(QWidget* parent, const QString& title, const QString& question);

}  // namespace kesh
