/*
 * Sets SIGXFSZ to ignored, process-wide, with one standard library call.
 */
#include "platform/files/size_limit_signal.h"

#include <csignal>

void failWritesPastTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }
