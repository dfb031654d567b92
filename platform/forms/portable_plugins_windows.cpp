#include "platform/forms/portable_plugins.h"

namespace kesh {

// Qt reads the program's path on Windows as UTF-16, which names any folder: it finds the
// folder's qt.conf and plugins itself.
void usePortableFolderPlugins() {}

}  // namespace kesh
