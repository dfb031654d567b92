/*
 * Setting up the process here takes one step, failWritesPastTheSizeLimit.
 */
#include "process_settings.h"

#include "size_limit_signal.h"

void applyProcessSettings() { failWritesPastTheSizeLimit(); }
