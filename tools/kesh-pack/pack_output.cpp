#include "tools/kesh-pack/pack_output.h"

#include <filesystem>
#include <optional>

#include "platform/files/file_status.h"
#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {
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

bool writePackOutput(NewPack& pack, const PackOutput& output) {
    ReplacingFile::Options options;
    // A crash or a full disk at any moment leaves the old file or the new one, never a mix.
    options.durable = true;
    if (output.overSource) {
        options.replaceExisting = true;
    } else {
        // The same file under any name: a link, a hard link, another path to it.
        if (output.sourceFile && identityOf(output.target) == output.sourceFile) {
            reportError(output.target,
                        "this is " + output.source + " itself; " + output.whyNotOverSource);
            return false;
        }
        std::error_code ignored;
        if (!output.force &&
            std::filesystem::exists(std::filesystem::symlink_status(output.target, ignored))) {
            reportError(output.target, "exists; --force replaces it");
            return false;
        }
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
        return true;
    } catch (const SourceChanged& changed) {
        reportError(changed.path(), changed.what());
        return false;
    } catch (const EInOutError& error) {
        // A file that appeared at the target after the look above is kept as that one is.
        const bool appeared = !options.replaceExisting && error.code() == file_error::kFileExists;
        reportError(output.target, appeared ? "exists; --force replaces it" : error.what());
        return false;
    } catch (const std::exception& error) {
        reportError(output.target, error.what());
        return false;
    }
}

}  // namespace kesh::pack_tool
