#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "pack/source_check.h"

namespace kesh {

class PackSession;

// An entry that was not written, and why: a refusal ("the record has no data") or the failing
// step's error ("Read beyond end of file").
class EntryNotWritten : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One run that writes chosen entries of a session's pack into a folder, under their save names,
// as kesh-pack's extract and extract-all do: never over a file that was there before (unless
// forced) nor over one written earlier in the same run, and nothing from a pack another program
// has put a new file under, or written to, since it was opened.
class EntryExtraction {
public:
    struct Options {
        std::string folder = ".";
        // Files that are there may be replaced.
        bool force = false;
        // Each file goes only to the record build takes it back for (fileOwners): an entry whose
        // file name belongs to another record is not written. Without, the first entry written
        // under a file name keeps it.
        bool byOwner = false;
    };

    EntryExtraction(PackSession& session, Options options);

    // Writes entry `index` and gives the file's path; throws EntryNotWritten saying why not.
    std::string extract(int index);

private:
    PackSession& session_;
    Options options_;
    SourceAsRead read_;
    std::optional<std::map<std::string, int>> owners_;
    std::map<std::string, int> written_;
};

}  // namespace kesh
