#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/checked_file.h"
#include "platform/files/file_identity.h"
#include "platform/files/kept_attributes.h"

namespace kesh {

// A new version of the file at `target`, written so that nothing already on disk is lost: the
// bytes go into a new file of the target's folder that has no name yet, and only commit() puts
// the complete file in the target's place, with one rename (or, where no file may be replaced,
// by naming it the target). Until then, and whenever a step fails, the target is exactly as it
// was, and a process killed meanwhile leaves nothing behind. Where the file system makes no
// unnamed files, the new file has a hidden name of its own until the commit, which a
// replacement destroyed without a commit removes; one a killed writer left is removed by a later
// replacement in the same folder (removeLeftovers). Every step is checked and throws EInOutError
// with the text of the step that failed ("Disk full", "Invalid filename", "I/O error 112", ...).
class ReplacingFile {
public:
    struct Options {
        // A file that must never be replaced, such as the pack being read.
        std::optional<FileIdentity> protectedFile;
        // Whether an existing target may be replaced; when not, whatever has the target's name
        // (a file, a link even to nowhere, a folder), there before or appearing meanwhile, fails
        // the write with the file-exists error and is left alone. Where the file system can neither
        // rename without replacing nor give a file a second name (FAT), the name is checked just
        // before the rename, and a file that appears in that instant is replaced.
        bool replaceExisting = true;
        // Whether commit() flushes the file to the disk before it takes the target's name and
        // the folder after, so that a crash leaves the old file or the new one, never an empty
        // one.
        bool durable = false;
        // Whether the file is made again whenever it is needed (the preview file), so that a
        // crash that loses it loses nothing: it then takes an old file's place by swapping names
        // with it (RENAME_EXCHANGE), and the old one goes. ext4 flushes a new file that a rename
        // puts over an old one, so that a crash soon after leaves one of the two; that flush
        // costs 16 ms for 64 MiB, a quarter of such a preview. Where names cannot be swapped,
        // the rename is made all the same.
        bool disposable = false;
        // Called by commit() just before the new file takes the target's name, once every step
        // that may report a failed write of its bytes is done; what it throws leaves the target
        // as it was and the new file unnamed, as any failing step does.
        std::function<void()> beforeNaming = nullptr;
    };

    // Checks the target and creates the new file. A target that may be replaced but is not a
    // regular file, is a symbolic link, would run as a program (wouldRun), cannot be written by the
    // user, or is the protected file is refused with "File access denied" and left unchanged. The
    // new file gets the mode of a document, 0666 less the umask, or what the file it replaces has
    // (KeptAttributes: owner, group, mode, ACL and user attributes, as far as it may).
    explicit ReplacingFile(std::string target, Options options);
    explicit ReplacingFile(std::string target) : ReplacingFile(std::move(target), Options{}) {}
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Appends exactly `count` bytes; fewer is "Disk full" or the system's code.
    void writeExact(const void* buffer, std::size_t count);

    // Appends `length` bytes of `source` from `offset` (copyRange); a source that ends first is
    // "Read beyond end of file".
    void copyFrom(const CheckedFile& source, std::uint64_t offset, std::uint64_t length);
    // The same, comparing the bytes with `other`'s from `otherOffset`; whether they are the same.
    bool copyComparing(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
                       const CheckedFile& other, std::uint64_t otherOffset);

    // Puts the complete file in the target's place.
    void commit();

    const std::string& target() const noexcept { return target_; }

private:
    void createNamed();
    void commitUnnamed();
    // Names the unnamed file the target, which must not exist.
    void linkAsTarget();
    // Renames the file from its hidden name to the target.
    void place();
    // Runs options_.beforeNaming, at most once.
    void runBeforeNaming();

    std::string target_;
    Options options_;
    // The new bytes until commit().
    CheckedFile temporary_;
    // The short hidden name the new bytes have in the target's folder meanwhile, if any.
    std::string hiddenName_;
    // What the replaced file had, given to the new one.
    std::optional<KeptAttributes> kept_;
    bool targetExisted_ = false;
    bool committed_ = false;
};

}  // namespace kesh
