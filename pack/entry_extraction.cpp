#include "pack/entry_extraction.h"

#include <vector>

#include "pack/entry_file.h"
#include "pack/entry_index.h"
#include "pack/pack_session.h"
#include "pack/save_name.h"
#include "pack/target_exists.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

std::map<std::string, int> ownersOf(const AudioPack& pack) {
    std::vector<std::string> names;
    for (int i = 0; i < pack_format::kRecordCount; ++i) names.push_back(pack.name(i));
    return fileOwners(names, [&pack](int index) { return pack.record(index).length != 0; });
}

}  // namespace

EntryExtraction::EntryExtraction(PackSession& session, Options options)
    : session_(session), options_(std::move(options)), read_(session.packAsRead()) {
    if (options_.byOwner) owners_ = ownersOf(session.pack());
}

std::string EntryExtraction::extract(int index) {
    const AudioPack& pack = session_.pack();
    if (pack.record(index).length == 0) throw EntryNotWritten("the record has no data");
    const std::string name = pack.name(index);
    const std::string fileName = saveFileName(name);
    const std::string target = entryFilePath(options_.folder, name);
    if (!fileName.empty()) {
        if (const auto earlier = written_.find(fileName); earlier != written_.end())
            throw EntryNotWritten("entry " + std::to_string(earlier->second) + " was saved as " +
                                  fileName + " already; not written");
        // A file build takes back for its owner never holds another record's bytes, also when
        // the owner's own copy failed.
        if (owners_) {
            const int owner = owners_->at(fileName);
            if (owner != index)
                throw EntryNotWritten(target + " is the file of " +
                                      entrySubject(owner, pack.name(owner)) +
                                      ", which has the same file name; not written");
        }
    }
    ReplacingFile::Options replacing;
    replacing.replaceExisting = options_.force;
    // Nothing is saved from a pack another program has put a new file under, or written to,
    // meanwhile: its directory no longer tells where its entries are.
    replacing.beforeNaming = [this] { requireUnchanged(read_); };
    std::string written;
    try {
        written = session_.writeEntry(index, options_.folder, replacing);
    } catch (const EInOutError& error) {
        // There before or appearing meanwhile, a file not to be replaced is kept.
        if (!options_.force && error.code() == file_error::kFileExists)
            throw EntryNotWritten(target + " " + kTargetExists);
        throw EntryNotWritten(error.what());
    } catch (const SourceChanged& changed) {
        throw EntryNotWritten(changed.path() + " " + changed.what());
    } catch (const std::exception& error) {
        throw EntryNotWritten(error.what());
    }
    written_.emplace(fileName, index);
    return written;
}

}  // namespace kesh
