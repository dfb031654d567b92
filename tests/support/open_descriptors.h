#pragma once

// How many file descriptors the process has open now, as /proc/self/fd lists them.
int openDescriptorCount();
