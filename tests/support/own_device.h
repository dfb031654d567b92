#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

// A device node made in the test's own folder, so that no test writes to, renames over or
// changes the machine's own /dev: a write that should be refused can only reach this node.
// Only root may make one; false where it cannot be made.
inline bool makeDevice(const std::string& path, unsigned major, unsigned minor) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

// The device that is always full: every write fails with ENOSPC (Linux's 1:7).
inline bool makeFullDevice(const std::string& path) { return makeDevice(path, 1, 7); }
