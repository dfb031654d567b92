#pragma once

#include <string>

namespace kesh {

// Removes from `folder` ("" for the current one, else with its trailing separator) the regular
// files of the process's own user named as temporaryName() names them and untouched for more
// than `seconds`, and the staging folders (StagingFolder) of the user's own untouched as long,
// with the files of that pattern in them, when nothing else is left in them; whatever cannot be
// read or removed is left alone (removeLeftovers).
void removeAbandonedFiles(const std::string& folder, int seconds);

}  // namespace kesh
