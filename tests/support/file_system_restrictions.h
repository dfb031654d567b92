#pragma once

// Ways to start a test process on a system that lacks what the file runtime prefers, so that the
// ways it falls back on are tested on this machine too. Each applies to the whole process, for
// good, and must be applied while it has only one thread.
enum class FileSystemRestriction {
    none,
    // The file systems make no unnamed files (open with O_TMPFILE fails with EOPNOTSUPP).
    noUnnamedFiles,
    // The process may not name a file by its descriptor alone (linkat with AT_EMPTY_PATH fails
    // with ENOENT, as for a process without CAP_DAC_READ_SEARCH).
    noLinkByDescriptor,
    // There is no /proc (an empty folder is mounted over it in a mount namespace of its own).
    noProc,
    // What FAT through FUSE lacks besides modes: no unnamed files (EOPNOTSUPP), no second
    // names (link and linkat fail with EPERM, so the tests make none either), no rename that
    // refuses to replace (RENAME_NOREPLACE fails with EINVAL), no owners or modes to set on a
    // file's descriptor (fchown and fchmod fail with ENOSYS) and no extended attributes
    // (llistxattr and fsetxattr fail with EOPNOTSUPP).
    fatFeatures,
    // What NFS lacks: no unnamed files (EOPNOTSUPP) and no rename that refuses to replace
    // (RENAME_NOREPLACE fails with EINVAL); a second name can be given.
    nfsFeatures,
    // The kernel copies no file ranges (copy_file_range fails with ENOSYS, as before Linux 4.5
    // or under a sandbox that forbids it).
    noKernelCopy,
    // Reads from 1 GiB on into a file fail with EIO, as on a disk with bad blocks there, and, as
    // under noKernelCopy, the kernel copies no file ranges. Applied where the process has other
    // threads already, it holds for the calling thread and the threads it starts later.
    badBlocksFromOneGiB,
};

// Applies `restriction`; false, with nothing changed, where this system cannot do it.
bool applyFileSystemRestriction(FileSystemRestriction restriction);

// From now on, in this process, every call of system call `number` fails with `error` without
// running; false where this system cannot do that. For a child process that is to meet a failure
// the tests cannot otherwise bring about (a close that reports a late write error).
bool failSystemCall(long number, int error);

// Puts /proc back after noProc, for the sanitizers' work at the process's exit.
void liftFileSystemRestriction(FileSystemRestriction restriction);

// The restriction the process runs under.
FileSystemRestriction activeFileSystemRestriction();
