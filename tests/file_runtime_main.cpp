#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"
#include "tests/support/file_system_restrictions.h"

using namespace kesh;

namespace {

// What CTest takes for a test that was skipped.
constexpr int kSkipped = 77;

// Takes its own execute bits away, then tries to replace its own executable; exits with the
// code that refused it, or 0 when it was replaced.
int replaceOwnExecutable(const char* self) {
    if (::chmod(self, 0644) != 0) return 1;
    try {
        ReplacingFile file(self);
        file.writeExact("x", 1);
        file.commit();
        return 0;
    } catch (const EInOutError& error) {
        return error.code() < 256 ? error.code() : 255;
    }
}

}  // namespace

// The file runtime's tests, run as they are or, with --without=WHAT, on a system that lacks
// WHAT: unnamed-files, link-by-descriptor, proc, fat-features (what FAT lacks), nfs-features
// (what NFS lacks) or kernel-copy.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--replace-own-executable")
        return replaceOwnExecutable(argv[0]);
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
        } else if (argument == "--without=fat-features") {
            restriction = FileSystemRestriction::fatFeatures;
        } else if (argument == "--without=nfs-features") {
            restriction = FileSystemRestriction::nfsFeatures;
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
