/*
 * Runs a planning step and turns its refusal into one reported message per problem and an empty
 * result; exceptions other than PackRefused pass through to the caller.
 */
#include "tools/kesh-pack/refusal_report.h"

#include "pack/entry_index.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

std::optional<NewPack> planOrReport(const std::function<NewPack()>& plan,
                                    const std::function<std::string(int)>& nameOf) {
    try {
        return plan();
    } catch (const PackRefused& refused) {
        for (const EntryProblem& problem : refused.problems())
            reportError(kesh::entrySubject(problem.index, nameOf(problem.index)), problem.reason);
        return std::nullopt;
    }
}

}  // namespace kesh::pack_tool
