/*
 * Makes the running process meet missing system features, either by a seccomp filter that answers
 * chosen system calls with an error or by mounting an empty folder over /proc.
 * applyFileSystemRestriction() turns a restriction into a list of refusals, which
 * installRefusals() compiles into one filter program. failSystemCall() takes the same path for a
 * single call but does not touch `active`, the record of the last restriction applied. The kernel
 * never removes a filter, and child processes inherit it; a later one adds to those in force.
 */
#include "tests/support/file_system_restrictions.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

FileSystemRestriction active = FileSystemRestriction::none;

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
// No known architecture: installRefusals() then returns false before it changes anything.
constexpr unsigned kArchitecture = 0;
#endif

// The system call `number` fails with `error` when its argument `argument` has any of `bits`
// set, or always when `bits` is 0; every other call runs as usual.
struct Refusal {
    long number;
    // Counted from 0: the flags of openat(directory, path, flags) are argument 2.
    unsigned argument;
    unsigned bits;
    int error;
};

std::uint32_t argumentOffset(unsigned argument) {
    // The low half of the 64-bit argument, on a little-endian machine.
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * argument);
}

// Builds one block of instructions per refusal. A call that matches none of them falls through all
// blocks to the final ALLOW.
bool installRefusals(const std::vector<Refusal>& refusals) {
    if (kArchitecture == 0) return false;
    // System call numbers differ between architectures, so a call made under another one is
    // allowed before any number is compared.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Refusal& refusal : refusals) {
        // Each refusal reloads the call's number, so that the blocks are independent.
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        const auto number = static_cast<std::uint32_t>(refusal.number);
        if (refusal.bits == 0) {
            // Jump counts are instructions to skip: on another number, skip the one RET that
            // follows.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
        } else {
            // On another number, skip the load, the bit test and the RET. These counts must follow
            // any change to the block's length.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 3));
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentOffset(refusal.argument)));
            // Any one of the bits falls through to the RET; with none set, the RET is skipped and
            // the next refusal is tried.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refusal.bits, 0, 1));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K,
                                   SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal.error)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without CAP_SYS_ADMIN the kernel accepts a filter only after PR_SET_NO_NEW_PRIVS, hence this
    // order.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool writeText(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    // The text sits in the stream's buffer until here, so a refusal by the kernel shows only after
    // the flush.
    file.flush();
    return static_cast<bool>(file);
}

// A mount namespace of its own, in a user namespace of its own where the process is not root.
bool ownMountNamespace() {
    if (::unshare(CLONE_NEWNS) == 0) return true;
    // Read before unshare: in the new user namespace the ids are unmapped and would read as the
    // overflow id.
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // An unprivileged process may write gid_map only after setgroups is denied. Each map holds one
    // id that stands for itself, such as "1000 1000 1", so the process keeps its user and group.
    return writeText("/proc/self/setgroups", "deny") &&
           writeText("/proc/self/uid_map",
                     std::to_string(user) + " " + std::to_string(user) + " 1") &&
           writeText("/proc/self/gid_map",
                     std::to_string(group) + " " + std::to_string(group) + " 1");
}

bool hideProc() {
    // The mounts are made private before the tmpfs goes over /proc; with shared mounts it could
    // spread to the namespace the process came from.
    return ownMountNamespace() &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") == 0;
}

}  // namespace

bool applyFileSystemRestriction(FileSystemRestriction restriction) {
    bool applied = true;
    switch (restriction) {
        case FileSystemRestriction::none:
            break;
        case FileSystemRestriction::noUnnamedFiles: {
            // O_TMPFILE holds O_DIRECTORY too, which opening a folder uses alone.
            constexpr unsigned kUnnamed = O_TMPFILE & ~O_DIRECTORY;
            std::vector<Refusal> refusals = {{SYS_openat, 2, kUnnamed, EOPNOTSUPP}};
#ifdef SYS_open
            // open has no directory argument, so its flags are argument 1. Some architectures,
            // such as aarch64, lack this call.
            refusals.push_back({SYS_open, 1, kUnnamed, EOPNOTSUPP});
#endif
            applied = installRefusals(refusals);
            break;
        }
        case FileSystemRestriction::noLinkByDescriptor:
            // Only calls with AT_EMPTY_PATH fail; linking by a path, /proc/self/fd included, still
            // works.
            applied = installRefusals({{SYS_linkat, 4, AT_EMPTY_PATH, ENOENT}});
            break;
        case FileSystemRestriction::noProc:
            applied = hideProc();
            break;
        case FileSystemRestriction::fatFeatures: {
            constexpr unsigned kUnnamed = O_TMPFILE & ~O_DIRECTORY;
            std::vector<Refusal> refusals = {
                {SYS_openat, 2, kUnnamed, EOPNOTSUPP},
                {SYS_linkat, 0, 0, EPERM},
                {SYS_renameat2, 4, RENAME_NOREPLACE, EINVAL},
                // On a descriptor only: the tests still set up their files by name.
                {SYS_fchown, 0, 0, ENOSYS},
                {SYS_fchmod, 0, 0, ENOSYS},
                {SYS_fsetxattr, 0, 0, EOPNOTSUPP},
                {SYS_llistxattr, 0, 0, EOPNOTSUPP},
            };
#ifdef SYS_open
            refusals.push_back({SYS_open, 1, kUnnamed, EOPNOTSUPP});
#endif
#ifdef SYS_link
            refusals.push_back({SYS_link, 0, 0, EPERM});
#endif
            applied = installRefusals(refusals);
            break;
        }
        // Unlike fatFeatures, this leaves link and linkat alone, as well as the calls on owners,
        // modes and attributes.
        case FileSystemRestriction::nfsFeatures: {
            constexpr unsigned kUnnamed = O_TMPFILE & ~O_DIRECTORY;
            std::vector<Refusal> refusals = {
                {SYS_openat, 2, kUnnamed, EOPNOTSUPP},
                {SYS_renameat2, 4, RENAME_NOREPLACE, EINVAL},
            };
#ifdef SYS_open
            refusals.push_back({SYS_open, 1, kUnnamed, EOPNOTSUPP});
#endif
            applied = installRefusals(refusals);
            break;
        }
        case FileSystemRestriction::noKernelCopy:
            applied = installRefusals({{SYS_copy_file_range, 0, 0, ENOSYS}});
            break;
        case FileSystemRestriction::badBlocksFromOneGiB:
            // Bit 30 of the offset, pread's fourth argument: 1 GiB up to 2 GiB, and so on.
            applied = installRefusals(
                {{SYS_copy_file_range, 0, 0, ENOSYS}, {SYS_pread64, 3, 1u << 30, EIO}});
            break;
    }
    // A failed attempt leaves the earlier record. After a second success only the newer
    // restriction is named, though filters of the first still hold.
    if (applied) active = restriction;
    return applied;
}

bool failSystemCall(long number, int error) { return installRefusals({{number, 0, 0, error}}); }

// Does nothing for restrictions made by filters, which last as long as the process. The detaching
// unmount works even while something under /proc is open.
void liftFileSystemRestriction(FileSystemRestriction restriction) {
    if (restriction == FileSystemRestriction::noProc && active == restriction)
        ::umount2("/proc", MNT_DETACH);
}

FileSystemRestriction activeFileSystemRestriction() { return active; }
