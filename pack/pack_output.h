#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "pack/new_pack.h"
#include "pack/source_check.h"
#include "platform/files/file_identity.h"

namespace kesh {

// Where a new pack goes, and the pack it is made from.
struct PackOutput {
    std::string target;
    std::string source;                      // "" when made from no pack
    std::optional<FileIdentity> sourceFile;  // the file the source pack was read from
    bool overSource = false;                 // the target is the source, replaced in one rename
    bool force = false;            // an existing target other than the source may be replaced
    std::string whyNotOverSource;  // said when the target turns out to be the source
    // The source as read, when more is known of it than `sourceFile`: its size and time of last
    // write when it was opened, or locked to be replaced in place.
    std::optional<SourceAsRead> sourceAsRead = std::nullopt;
};

// A new pack that was not written, and why; `subject` is the file the reason is about (the
// target, or a source that changed).
class PackNotWritten : public std::runtime_error {
public:
    PackNotWritten(std::string subject, const std::string& reason)
        : std::runtime_error(reason), subject_(std::move(subject)) {}
    const std::string& subject() const noexcept { return subject_; }

private:
    std::string subject_;
};

// Writes the pack in full beside the target and renames it over the target, durably. Just before
// the rename, the source must still be the file read, at its path: a pack made from a file
// another program has since replaced or written is never committed. Throws PackNotWritten when it
// was not written, and then nothing was left behind.
void writePackOutput(NewPack& pack, const PackOutput& output);

}  // namespace kesh
