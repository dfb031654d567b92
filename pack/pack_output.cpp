#include "pack/pack_output.h"

#include <optional>

#include "pack/target_exists.h"
#include "platform/files/file_status.h"
#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"

namespace kesh {
namespace {

std::optional<FileIdentity> identityOf(const std::string& path) {
    try {
        if (const std::optional<FileStatus> info = statusIfAny(path, LinkHandling::Follow))
            return info->identity;
    } catch (const EInOutError&) {
    }
    return std::nullopt;
}

}  // namespace

void writePackOutput(NewPack& pack, const PackOutput& output) {
    ReplacingFile::Options options;
    // A crash or a full disk at any moment leaves the old file or the new one, never a mix.
    options.durable = true;
    if (output.overSource) {
        options.replaceExisting = true;
    } else {
        // The same file under any name: a link, a hard link, another path to it.
        if (output.sourceFile && identityOf(output.target) == output.sourceFile)
            throw PackNotWritten(
                output.target, "this is " + output.source + " itself; " + output.whyNotOverSource);
        options.protectedFile = output.sourceFile;
        options.replaceExisting = output.force;
    }
    std::optional<SourceAsRead> read = output.sourceAsRead;
    if (!read && output.sourceFile) read = SourceAsRead{output.source, *output.sourceFile};
    if (read) options.beforeNaming = [&read] { requireUnchanged(*read); };
    try {
        ReplacingFile file(output.target, options);
        pack.writeTo(file);
        file.commit();
    } catch (const SourceChanged& changed) {
        throw PackNotWritten(changed.path(), changed.what());
    } catch (const EInOutError& error) {
        // Whether it was there before or appeared meanwhile, a file not to be replaced is kept.
        const bool exists = !options.replaceExisting && error.code() == file_error::kFileExists;
        throw PackNotWritten(output.target, exists ? kTargetExists : error.what());
    } catch (const std::exception& error) {
        throw PackNotWritten(output.target, error.what());
    }
}

}  // namespace kesh
