#include "refusal_report.h"

#include "commands.h"
#include "entry_index.h"

namespace kesh_pack {

std::optional<NewPack> planOrReport(const std::function<NewPack()>& plan,
                                    const std::function<std::string(int)>& nameOf) {
    try {
        return plan();
    } catch (const PackRefused& refused) {
        for (const EntryProblem& problem : refused.problems())
            reportError(entrySubject(problem.index, nameOf(problem.index)), problem.reason);
        return std::nullopt;
    }
}

}  // namespace kesh_pack
