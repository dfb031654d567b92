#pragma once

#include <string>
#include <string_view>

namespace kesh {

// The hidden name a new file has in its target's folder until it takes the target's name:
// ".kesh-" and six letters or digits, ".tmp". Short, so that a target whose name has the
// longest length the folder takes still has one beside it.
std::string temporaryName();
// `prefix`, six letters or digits drawn afresh, `suffix`: a name for a file of the program's own
// that is to have none of its own for long. Every fresh name comes from one generator, which
// the threads share.
std::string temporaryName(std::string_view prefix, std::string_view suffix);

// Whether `name` (a name in a folder, without the folder) is of that pattern.
bool isTemporaryName(const std::string& name);

// Removes from `folder` ("" for the current one, else with its trailing separator) the new
// files that writers killed between naming and renaming them have left: regular files of the
// process's own user, named as temporaryName() names them, untouched for more than a minute (a
// writer still at work keeps touching its file); and the staging folders that killed runs left
// (StagingFolder), once they have stood as long, with such files in them, when nothing else is
// in them. A link of such a name, or any other name, is left alone, and so is whatever cannot
// be read or removed. A folder is looked through at the first call for it and then once a
// minute at most.
void removeLeftovers(const std::string& folder);

}  // namespace kesh
