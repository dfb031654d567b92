#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/file_identity.h"
#include "platform/files/file_status.h"

namespace kesh {

// One file binding of the checked file runtime: a name bound first, then opened, positioned, read
// or written in exact byte counts, and closed. Every step is checked as it runs and a failure
// throws EInOutError; nothing is reported by return value. The descriptor is closed with the
// binding, so a binding that goes out of scope never leaks it.
class CheckedFile {
public:
    CheckedFile() = default;
    ~CheckedFile();
    CheckedFile(CheckedFile&& other) noexcept;
    CheckedFile& operator=(CheckedFile&& other) noexcept;
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // Binds the name; an open file of an earlier binding is closed first.
    void assign(std::string path);

    // Opens the existing file for reading only. Only a regular file is read: a folder, FIFO,
    // socket or device is refused with "File access denied", without waiting for a writer.
    void openForReading();

    // Creates a new file for reading and writing, with the mode 0666 less the umask; a name that
    // exists already, even as a dangling link, fails with the file-exists error.
    void createExclusive();

    // Creates a file with no name yet in the folder of the bound name, for reading and writing,
    // with the mode 0666 less the umask: it vanishes with its descriptor unless linkTo() names
    // it, so a process killed meanwhile leaves nothing behind. False, with nothing open, where
    // the file system makes no such files or nothing could name it later (no /proc).
    bool createUnnamed();

    // Gives the open file the name `name` as well; a name that exists already, even as a
    // dangling link, fails with the file-exists error and is left alone.
    void linkTo(const std::string& name);

    // Moves the position to `offset` bytes from the start; a negative offset cannot be reached.
    void seek(std::int64_t offset);

    // Reads exactly `count` bytes; fewer is "Read beyond end of file".
    void readExact(void* buffer, std::size_t count);

    // Reads up to `count` bytes from `offset`, fewer only at the end of the file, and returns how
    // many it read; the position stays where it was.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const;

    // Writes exactly `count` bytes; a write that stops short is "Disk full" or the system's code.
    void writeExact(const void* buffer, std::size_t count);

    // Waits until the file's bytes are on the disk.
    void flushToDisk();

    // Sets the file's permission bits.
    void setPermissions(unsigned mode);

    void close();

    // Another binding of the open file, with a descriptor of its own: it reads the file this one
    // has open, whatever becomes of this binding or of the name meanwhile.
    CheckedFile duplicate() const;

    bool isOpen() const noexcept { return fd_ >= 0; }
    // Where the next read or write goes.
    std::int64_t position() const noexcept { return position_; }
    // The open file's descriptor, for steps the binding has none of its own for, such as a copy
    // that the kernel makes (copyRange); the binding keeps it.
    int descriptor() const;
    const std::string& path() const noexcept { return path_; }

    // The file's size in bytes.
    std::uint64_t size() const;

    // Which file is open: it stays the same file whatever happens to its name meanwhile.
    FileIdentity identity() const;

    // The open file's status now: its kind, identity, size and time of last write.
    FileStatus status() const;

    // Takes an exclusive lock on the file, held until it is closed, without waiting; false when
    // another open file description holds it. The lock binds only the programs that take it: it
    // keeps nobody from reading or writing the file.
    bool tryLockExclusive();

private:
    // Opens with `flags` (O_RDONLY, O_RDWR, O_CREAT, O_EXCL, O_NONBLOCK) and returns the file's
    // type and mode as POSIX numbers them.
    unsigned open(int flags);
    void requireOpen() const;
    // Throws EInOutError for the system's error code (errno on POSIX, GetLastError on Windows).
    [[noreturn]] void fail(int systemError) const;

    std::string path_;
    int fd_ = -1;
    FileIdentity identity_;
    // Kept here rather than in the descriptor: reads and writes say where they go (pread,
    // pwrite), which spares a system call per positioning.
    std::int64_t position_ = 0;
};

}  // namespace kesh
