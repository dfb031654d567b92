/*
 * Runs a pack write and turns its two failure exceptions into reported errors and an empty
 * optional; other exceptions pass through.
 */
#include "tools/kesh-pack/refusal_report.h"

#include "pack/entry_index.h"
#include "pack/new_pack.h"
#include "pack/pack_output.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

std::optional<std::vector<RecordDifference>> writtenOrReported(
    const std::function<std::vector<RecordDifference>()>& write,
    const std::function<std::string(int)>& nameOf) {
    try {
        return write();
    } catch (const PackRefused& refused) {
        for (const EntryProblem& problem : refused.problems())
            reportError(kesh::entrySubject(problem.index, nameOf(problem.index)), problem.reason);
    } catch (const PackNotWritten& notWritten) {
        reportError(notWritten.subject(), notWritten.what());
    }
    // A write that changed no record still gives an engaged optional with an empty vector, so
    // callers test the optional.
    return std::nullopt;
}

}  // namespace kesh::pack_tool
