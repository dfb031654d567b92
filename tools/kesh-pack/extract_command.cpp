/*
 * Writes entries of a pack out as files, either the selected ones or each one that has data. Both
 * commands open the pack, make the folder and pass indices to an ExtractionReport, which prints
 * the outcome of each entry. An entry that cannot be written is reported and the loop goes on, so
 * one failure shows only in the final status.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/entry_extraction.h"
#include "pack/entry_index.h"
#include "pack/pack_session.h"
#include "platform/files/terminal_text.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/entry_selector.h"

namespace kesh::pack_tool {
namespace {

// The session's extraction, each entry's outcome told: the file written on standard output, the
// reason on standard error.
class ExtractionReport {
public:
    ExtractionReport(PackSession& session, const ExtractOptions& options, bool byOwner,
                     bool showProgress = false)
        : session_(session),
          extraction_(session, {options.folder, options.force, byOwner}),
          showProgress_(showProgress) {}
    ~ExtractionReport() { clearProgress(); }

    // One line on standard error, rewritten for every entry.
    void progress(int index) {
        if (!showProgress_) return;
        // The carriage return and the erase sequence overwrite the previous entry's line. Index 0
        // is shown as 1, so the count ends at the total.
        std::fprintf(stderr, "\r\033[K[%3d/%d] %s", index + 1, pack_format::kRecordCount,
                     kesh::terminalText(session_.pack().name(index)).c_str());
        std::fflush(stderr);
    }

    // True when the entry was written.
    bool extract(int index) {
        // The progress line has no line end, so it must go first, or the outcome would be printed
        // onto the end of it.
        clearProgress();
        try {
            std::printf("%s\n", kesh::terminalText(extraction_.extract(index)).c_str());
            return true;
        } catch (const EntryNotWritten& refused) {
            // Only a refusal of this entry is handled here; another exception leaves the command
            // and is reported in main.
            reportError(kesh::entrySubject(index, session_.pack().name(index)), refused.what());
            return false;
        }
    }

private:
    void clearProgress() {
        if (showProgress_) std::fputs("\r\033[K", stderr);
    }

    // Held by reference, so the session must outlive the report; both commands declare it first.
    PackSession& session_;
    EntryExtraction extraction_;
    bool showProgress_;
};

bool makeFolder(const std::string& folder) {
    std::error_code error;
    // An existing folder is no error, though the call then returns false; hence the error code
    // decides, not the result.
    std::filesystem::create_directories(folder, error);
    if (error) reportError(folder, error.message());
    return !error;
}

}  // namespace

int extract(const std::string& packPath, const std::vector<std::string>& selectors,
            const ExtractOptions& options) {
    PackSession session;
    if (!openPack(session, packPath) || !makeFolder(options.folder)) return kFailed;
    ExtractionReport extraction(session, options, false);
    bool failed = false;
    for (const std::string& selector : selectors) {
        // The command line checked that an index is 0 to 122; a name may match no entry.
        const int index = findEntry(session.pack(), selector);
        if (index < 0) {
            reportError(selector, "no entry has this name");
            failed = true;
            continue;
        }
        // The extraction runs for each selector found, whether or not an earlier one failed.
        failed |= !extraction.extract(index);
    }
    return failed ? kFailed : 0;
}

int extractAll(const std::string& packPath, const ExtractOptions& options) {
    PackSession session;
    if (!openPack(session, packPath) || !makeFolder(options.folder)) return kFailed;
    int done = 0, failed = 0;
    {
        // The files go to the records build gives them back to.
        ExtractionReport extraction(session, options, true, ::isatty(STDERR_FILENO) != 0);
        for (int i = 0; i < pack_format::kRecordCount; ++i) {
            // Empty records have nothing to write and count neither as done nor as failed.
            if (session.pack().record(i).length == 0) continue;
            extraction.progress(i);
            if (extraction.extract(i))
                ++done;
            else
                ++failed;
        }
    }
    std::printf("%d extracted, %d failed\n", done, failed);
    return failed == 0 ? 0 : kFailed;
}

}  // namespace kesh::pack_tool
