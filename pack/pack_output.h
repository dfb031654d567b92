#pragma once

#include <optional>
#include <string>

#include "pack/new_pack.h"
#include "platform/files/file_identity.h"
#include "tools/kesh-pack/source_check.h"

namespace kesh::pack_tool {

// Where a new pack goes, and the pack it is made from.
struct PackOutput {
    std::string target;
    std::string source;                      // "" when made from no pack
    std::optional<FileIdentity> sourceFile;  // the file the source pack was read from
    bool overSource = false;                 // the target is the source, replaced in one rename
    bool force = false;            // an existing target other than the source may be replaced
    std::string whyNotOverSource;  // said when the target turns out to be the source
    // The source as read, when more is known of it than `sourceFile` (a pack locked to be
    // replaced in place).
    std::optional<SourceAsRead> sourceAsRead = std::nullopt;
};

// Writes the pack in full beside the target and renames it over the target, durably; false,
// with the reason reported, when it was not written (and nothing was left behind). Just before
// the rename, the source must still be the file read, at its path: a pack made from a file
// another program has since replaced or written is never committed.
bool writePackOutput(NewPack& pack, const PackOutput& output);

}  // namespace kesh::pack_tool
