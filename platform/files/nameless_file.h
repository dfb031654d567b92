#pragma once

#include <string>
#include <string_view>

#include "platform/files/checked_file.h"

namespace kesh {

// A new empty file in `folder` (with its trailing separator), open for reading and writing, that
// no name leads to: an unnamed one where the file system makes them, else one whose fresh name
// (`prefix`, six letters or digits, `suffix`) is removed as soon as it is made. Either way it
// vanishes with its last descriptor, also when the process is killed. Throws EInOutError.
CheckedFile namelessFileIn(const std::string& folder, std::string_view prefix,
                           std::string_view suffix);

}  // namespace kesh
