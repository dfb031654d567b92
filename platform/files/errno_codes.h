#pragma once

#include <string>

namespace kesh::file_error {

// The Windows error code for the condition that `errnoValue` reports. ENOENT needs the path: a
// missing file in an existing folder is code 2, a missing folder on the way is code 3.
int codeForErrno(int errnoValue, const std::string& path);

}  // namespace kesh::file_error
