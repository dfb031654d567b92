#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "file_system_restrictions.h"

// The file runtime's tests, run as they are or, with --without=WHAT, on a system that lacks
// WHAT: unnamed-files, link-by-descriptor or proc.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    FileSystemRestriction restriction = FileSystemRestriction::none;
    std::string named = "as it is";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--without=unnamed-files") {
            restriction = FileSystemRestriction::noUnnamedFiles;
        } else if (argument == "--without=link-by-descriptor") {
            restriction = FileSystemRestriction::noLinkByDescriptor;
        } else if (argument == "--without=proc") {
            restriction = FileSystemRestriction::noProc;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
        named = argument;
    }
    // Where the system cannot take the restriction away, the tests run as they are; the test of
    // the way the runtime took says it was skipped.
    if (!applyFileSystemRestriction(restriction))
        std::fprintf(stderr, "this system cannot run the tests %s\n", named.c_str());
    const int status = RUN_ALL_TESTS();
    liftFileSystemRestriction(restriction);
    return status;
}
