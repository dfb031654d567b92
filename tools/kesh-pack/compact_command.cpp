/*
 * Compacts a pack through a session, into a new file or in place, and prints the records that
 * changed.
 */
#include "pack/pack_session.h"
#include "tools/kesh-pack/change_report.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/refusal_report.h"

namespace kesh::pack_tool {

int compact(const std::string& packPath, const WriteOptions& options) {
    PackSession session;
    // The session has to know at opening that the pack will be replaced, since that is when it is
    // locked.
    if (!openPack(session, packPath, options.inPlace ? Opening::ToReplace : Opening::ToRead))
        return kFailed;
    const PackSession::PackTarget target{options.output, options.inPlace, options.force};
    const std::optional<std::vector<RecordDifference>> changes =
        writtenOrReported([&] { return session.compact(target); },
                          [&](int index) { return session.pack().name(index); });
    if (!changes) return kFailed;
    return reportChanges(*changes, packPath, options.inPlace ? packPath : options.output);
}

}  // namespace kesh::pack_tool
