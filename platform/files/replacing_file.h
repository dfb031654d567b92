#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "checked_file.h"
#include "file_identity.h"

// A new version of the file at `target`, written so that nothing already on disk is lost: the
// bytes go into a fresh temporary file created exclusively in the target's folder, and only
// commit() puts the complete, closed file in the target's place, with one rename. Until then,
// and whenever a step fails, the target is exactly as it was; a replacement destroyed without a
// commit removes its temporary file. Every step is checked and throws EInOutError with the text
// of the step that failed ("Disk full", "Invalid filename", "I/O error 112", ...).
class ReplacingFile {
public:
    struct Options {
        // A file that must never be replaced, such as the pack being read.
        std::optional<FileIdentity> protectedFile;
        // Whether an existing target may be replaced; when not, an existing target (or one that
        // appears meanwhile) fails with the file-exists error and is left alone.
        bool replaceExisting = true;
        // Whether commit() flushes the file to the disk before the rename and the folder after
        // it, so that a crash leaves the old file or the new one, never an empty one.
        bool durable = false;
    };

    // Checks the target and creates the temporary file. A target that is not a regular file, is
    // a symbolic link, has an execute bit, cannot be written by the user, or is the protected
    // file is refused with "File access denied" and left unchanged. The new file gets the mode
    // of a document, 0666 less the umask, or the permission bits of the file it replaces.
    explicit ReplacingFile(std::string target, Options options);
    explicit ReplacingFile(std::string target) : ReplacingFile(std::move(target), Options{}) {}
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Appends exactly `count` bytes; fewer is "Disk full" or the system's code.
    void writeExact(const void* buffer, std::size_t count);

    // Closes the temporary file and renames it over the target.
    void commit();

    const std::string& target() const noexcept { return target_; }

private:
    void place();

    std::string target_;
    Options options_;
    // The new bytes until commit(), under a short hidden name of its own in the same folder.
    CheckedFile temporary_;
    bool created_ = false;
    bool committed_ = false;
};
