#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/entry_file.h"
#include "pack/entry_index.h"
#include "pack/save_name.h"
#include "pack/terminal_text.h"
#include "platform/files/error_text.h"
#include "platform/files/runtime_errors.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/entry_selector.h"
#include "tools/kesh-pack/source_check.h"

namespace kesh::pack_tool {
namespace {

// Writes the chosen entries into one folder, never over a file that was there before (unless
// forced) nor over one written earlier in the same run.
class Extraction {
public:
    // With `owners` (fileOwners of the pack's names), an entry whose file belongs to another
    // record is not written; without, the first entry written under a file name keeps it.
    Extraction(AudioPack& pack, const ExtractOptions& options, bool showProgress = false,
               const std::map<std::string, int>* owners = nullptr)
        : pack_(pack),
          options_(options),
          showProgress_(showProgress),
          owners_(owners),
          read_{pack.path(), pack.identity()} {}
    ~Extraction() { clearProgress(); }

    // One line on standard error, rewritten for every entry.
    void progress(int index) {
        if (!showProgress_) return;
        std::fprintf(stderr, "\r\033[K[%3d/%d] %s", index + 1, pack_format::kRecordCount,
                     kesh::terminalText(pack_.name(index)).c_str());
        std::fflush(stderr);
    }

    // True when the entry was written; otherwise the reason has been reported.
    bool extract(int index) {
        clearProgress();
        const std::string name = pack_.name(index);
        const std::string subject = kesh::entrySubject(index, name);
        if (pack_.record(index).length == 0) {
            reportError(subject, "the record has no data");
            return false;
        }
        const std::string fileName = kesh::saveFileName(name);
        const std::string target = kesh::entryFilePath(options_.folder, name);
        if (!fileName.empty()) {
            if (const auto earlier = written_.find(fileName); earlier != written_.end()) {
                reportError(subject, "entry " + std::to_string(earlier->second) + " was saved as " +
                                         fileName + " already; not written");
                return false;
            }
            // A file build takes back for its owner never holds another record's bytes, also
            // when the owner's own copy failed.
            if (owners_) {
                const int owner = owners_->at(fileName);
                if (owner != index) {
                    reportError(subject, target + " is the file of " +
                                             entrySubject(owner, pack_.name(owner)) +
                                             ", which has the same file name; not written");
                    return false;
                }
            }
            std::error_code ignored;
            if (!options_.force &&
                std::filesystem::exists(std::filesystem::symlink_status(target, ignored))) {
                reportError(subject, target + " exists; --force replaces it");
                return false;
            }
        }
        // Without --force, a file that appears after the check above is not replaced either.
        ReplacingFile::Options replacing;
        replacing.replaceExisting = options_.force;
        // Nothing is saved from a pack another program has put a new file under meanwhile.
        replacing.beforeNaming = [this] { requireUnchanged(read_); };
        try {
            kesh::copyEntry(pack_, index, target, replacing);
        } catch (const EInOutError& error) {
            reportError(subject, error.code() == file_error::kFileExists
                                     ? target + " exists; --force replaces it"
                                     : std::string(error.what()));
            return false;
        } catch (const SourceChanged& changed) {
            reportError(subject, changed.path() + " " + changed.what());
            return false;
        } catch (const std::exception& error) {
            reportError(subject, error.what());
            return false;
        }
        written_.emplace(fileName, index);
        std::printf("%s\n", kesh::terminalText(target).c_str());
        return true;
    }

private:
    void clearProgress() {
        if (showProgress_) std::fputs("\r\033[K", stderr);
    }

    AudioPack& pack_;
    const ExtractOptions& options_;
    bool showProgress_;
    const std::map<std::string, int>* owners_;
    SourceAsRead read_;
    std::map<std::string, int> written_;
};

bool makeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) reportError(folder, error.message());
    return !error;
}

}  // namespace

int extract(const std::string& packPath, const std::vector<std::string>& selectors,
            const ExtractOptions& options) {
    AudioPack pack;
    if (!openPack(pack, packPath) || !makeFolder(options.folder)) return kFailed;
    Extraction extraction(pack, options);
    bool failed = false;
    for (const std::string& selector : selectors) {
        // The command line checked that an index is 0 to 122; a name may match no entry.
        const int index = findEntry(pack, selector);
        if (index < 0) {
            reportError(selector, "no entry has this name");
            failed = true;
            continue;
        }
        failed |= !extraction.extract(index);
    }
    return failed ? kFailed : 0;
}

int extractAll(const std::string& packPath, const ExtractOptions& options) {
    AudioPack pack;
    if (!openPack(pack, packPath) || !makeFolder(options.folder)) return kFailed;
    std::vector<std::string> names;
    for (int i = 0; i < pack_format::kRecordCount; ++i) names.push_back(pack.name(i));
    // The files go to the records build gives them back to.
    const std::map<std::string, int> owners =
        fileOwners(names, [&pack](int index) { return pack.record(index).length != 0; });
    int done = 0, failed = 0;
    {
        Extraction extraction(pack, options, ::isatty(STDERR_FILENO) != 0, &owners);
        for (int i = 0; i < pack_format::kRecordCount; ++i) {
            if (pack.record(i).length == 0) continue;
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
