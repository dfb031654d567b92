#pragma once

#include <sys/types.h>

#include <string>

// What a child program printed, and how it ended.
struct ChildOutput {
    int status = -1;  // its exit status; -1 when it did not exit (a signal ended it)
    std::string out;
    std::string err;
};

// Reads the child's standard output and standard error from the read ends of their two pipes
// until both are closed, both at once so that neither pipe fills and stalls the child, then
// waits for it. Closes both descriptors.
ChildOutput collectChildOutput(pid_t child, int out, int err);
