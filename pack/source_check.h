#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/files/checked_file.h"
#include "platform/files/file_identity.h"

namespace kesh {

// The pack a new pack is made from, as the run read it.
struct SourceAsRead {
    std::string path;
    FileIdentity identity;
    // Whether no other write may have changed it either, so that its size and the time of its
    // last write, taken when it was opened (once it was locked, for a pack replaced in place),
    // must still be what they were: a pack written to in place no longer holds what its
    // directory, read at the start, says.
    bool contentToo = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;
};

// The file at a source's path is no longer the one the run read, or has been written since.
class SourceChanged : public std::runtime_error {
public:
    explicit SourceChanged(std::string path)
        : std::runtime_error("changed since it was read; nothing was written"),
          path_(std::move(path)) {}
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

// Throws SourceChanged unless the path still names the file read, unchanged when it must be.
void requireUnchanged(const SourceAsRead& source);

// Another program holds the pack's lock: it is writing the pack now.
class PackBusy : public std::runtime_error {
public:
    PackBusy() : std::runtime_error("another program is writing it now; nothing was changed") {}
};

// An exclusive lock on the pack file at `path`, held until destroyed, for a run that replaces
// the pack in place: a second such run is refused at once (PackBusy), so that neither change is
// lost to the other's rename. The lock is advisory: it binds the programs that take it.
class PackLock {
public:
    // Throws PackBusy when another holds the lock, EInOutError when the file cannot be opened.
    explicit PackLock(const std::string& path);
    ~PackLock();
    PackLock(const PackLock&) = delete;
    PackLock& operator=(const PackLock&) = delete;

    // The locked file as it was when locked.
    const SourceAsRead& asLocked() const noexcept { return locked_; }

private:
    CheckedFile file_;
    SourceAsRead locked_;
};

}  // namespace kesh
