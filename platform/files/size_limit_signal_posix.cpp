/*
 * Ignores SIGXFSZ; SIG_IGN, unlike a handler, stays in force across exec.
 */
#include "platform/files/size_limit_signal.h"

#include <csignal>

namespace kesh {

void failWritesPastTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kesh
