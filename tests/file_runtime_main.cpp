#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "file_system_restrictions.h"

namespace {

// What CTest takes for a test that was skipped.
constexpr int kSkipped = 77;

}  // namespace

// The file runtime's tests, run as they are or, with --without=WHAT, on a system that lacks
// WHAT: unnamed-files, link-by-descriptor, proc or kernel-copy.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    FileSystemRestriction restriction = FileSystemRestriction::none;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--without=unnamed-files") {
            restriction = FileSystemRestriction::noUnnamedFiles;
        } else if (argument == "--without=link-by-descriptor") {
            restriction = FileSystemRestriction::noLinkByDescriptor;
        } else if (argument == "--without=proc") {
            restriction = FileSystemRestriction::noProc;
        } else if (argument == "--without=kernel-copy") {
            restriction = FileSystemRestriction::noKernelCopy;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Run as they are, the tests would only repeat the run without the restriction.
    if (!applyFileSystemRestriction(restriction)) {
        std::fprintf(stderr, "skipped: this system cannot take that away from a process\n");
        return kSkipped;
    }
    const int status = RUN_ALL_TESTS();
    liftFileSystemRestriction(restriction);
    return status;
}
