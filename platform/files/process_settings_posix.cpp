/*
 * The whole setup on POSIX is the one call to failWritesPastTheSizeLimit.
 */
#include "platform/files/process_settings.h"

#include "platform/files/size_limit_signal.h"

namespace kesh {

void applyProcessSettings() { failWritesPastTheSizeLimit(); }

}  // namespace kesh
