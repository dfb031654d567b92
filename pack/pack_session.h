#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_conversion.h"
#include "pack/pack_changes.h"
#include "pack/pack_difference.h"
#include "pack/pack_names.h"
#include "pack/pack_replacement.h"
#include "pack/source_check.h"
#include "platform/files/replacing_file.h"

namespace kesh {

// What outlives a command, and the commands both front ends run on it: the open pack, with its
// directory and file binding, and the program folder the window's preview and saved files go
// into. The window is given one by the program and keeps none of its own; kesh-pack makes one
// per run. Every entry command takes the entry's bytes and its name from the pack, never from
// what a front end shows, or from the content staged for the entry (changes()): what the pack
// will hold once the changes are written.
class PackSession {
public:
    // Opens the pack at `path` as the session's pack and gives its 123 names in directory
    // order; the changes staged for the pack open before are forgotten. A pack that cannot be
    // opened throws and leaves the session's pack and its changes as they were.
    PackNames open(const std::string& path);
    // Opens the pack at `path` to be replaced in place: locked (PackLock) before it is read, and
    // for as long as the session has it open, so that what is read is what no other writer is
    // changing. Throws PackBusy while another writer holds the lock, and SourceChanged when the
    // file read is not the one locked (it was swapped in between).
    PackNames openToReplace(const std::string& path);

    AudioPack& pack() noexcept { return pack_; }
    const AudioPack& pack() const noexcept { return pack_; }
    // The session's pack as it was read: the file, with its size and time of last write when it
    // was opened (or locked, opened to replace), which a new pack or an entry taken from it
    // requires to be unchanged.
    SourceAsRead packAsRead() const;

    // The content staged for the pack's records, which the entry commands and writeChanges()
    // take in place of the pack's own.
    PackChanges& changes() noexcept { return changes_; }
    const PackChanges& changes() const noexcept { return changes_; }
    // The folder staged content goes into (stageFile), inside the program folder: made when
    // first asked for, and removed once no staged file made in it is held any more (once the
    // changes are written or forgotten, and their history with them).
    std::shared_ptr<StagingFolder> stagingFolder();

    // The folder of the program's executable, with its trailing separator; "" until known.
    const std::string& programFolder() const noexcept { return programFolder_; }
    void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

    // `line` when the entry commands act on it: a line is chosen and its record has data, as
    // the pack will hold it.
    std::optional<int> entryWithData(std::optional<int> line) const;
    // The same for the record as the pack on disk holds it, whatever is staged for it.
    std::optional<int> originalWithData(std::optional<int> line) const;

    // The preview file, "tempo.wav" in the program folder. Throws EInOutError ("Invalid
    // filename") while the folder is not known, as every path in it does, so that nothing is
    // ever written relative to whatever the current folder is.
    std::string previewFile() const;

    // Copies entry `index` (its record has data) into the preview file and gives the file's
    // path. `letGoOfPlayer` runs once the copy is complete, written as far as the file system
    // tells, and before the file takes its name, so that a copy that fails leaves the player
    // and the preview file as they were.
    std::string preview(int index, const std::function<void()>& letGoOfPlayer);
    // The same with entry `index` as the pack on disk holds it (its record has data), whatever
    // is staged for it.
    std::string previewOriginal(int index, const std::function<void()>& letGoOfPlayer);

    // Saves entry `index` (its record has data) into the program folder under its save name
    // (entryFilePath of the name the pack gives it), replacing a file of that name, and gives the
    // saved file's path. `letGoOfPlayer` runs as for preview(): the saved file may take the
    // preview file's name.
    std::string save(int index, const std::function<void()>& letGoOfPlayer);

    // The file a drag or a copy hands over to another program: entry `index` saved as save()
    // saves it, the player left as it is; unless the file is the preview file (by its name, or
    // as another name for the same file, "TEMPO.WAV" on FAT): then `letGoOfPlayer` runs as for
    // save(), so that the loaded sound and the preview file never differ.
    std::string handOver(int index, const std::function<void()>& letGoOfPlayer = nullptr);

    // Writes entry `index` (its record has data) into `folder` under its save name, as
    // `options` allow, and gives the file's path. The one copy every entry command makes; the
    // pack itself is never replaced. Throws EInOutError or EOutOfMemory.
    std::string writeEntry(int index, const std::string& folder, ReplacingFile::Options options);

    // Where a pack the session writes goes.
    struct PackTarget {
        std::string path;
        // The session's pack itself (opened with openToReplace), replaced in one rename; `path`
        // is not used.
        bool inPlace = false;
        // An existing file other than the session's pack may be replaced.
        bool force = false;
    };

    // Writes a copy of the session's pack in which each replacement's entry holds its file, as
    // `convert` makes it when given (planReplacement), and gives the records that changed, as
    // the plan laid them out. Throws PackRefused naming every entry in the way before anything
    // is written, PackNotWritten when the pack was not written.
    std::vector<RecordDifference> replace(const std::vector<Replacement>& replacements,
                                          const PackTarget& target,
                                          const EntryConversion& convert = {});

    // Writes the staged changes (changes()) as replace() writes its replacements, into the
    // session's pack itself, replaced in one rename, when `target` is in place, or else into
    // the new pack `target.path` (the pack itself when that names the pack's file, under any
    // name); then opens the pack written as the session's, its changes
    // forgotten, and gives its names. In place, the pack is first locked (PackLock) and must be
    // the file opened, unwritten since (AudioPack::statusWhenOpened): what another program did to
    // it meanwhile is never lost. Every failure throws PackNotWritten naming the pack and why,
    // or PackRefused, and leaves the packs on disk and the changes as they were.
    PackNames writeChanges(const PackTarget& target);

    // Writes the smallest copy of the session's pack (planCompaction): the same records, their
    // data in record order with no gaps; throws as replace() does.
    std::vector<RecordDifference> compact(const PackTarget& target);

    // Writes a new pack of the files in `folder` (planBuild), on the session's pack as its
    // template when one is open, named by `names` when given; throws as replace() does.
    std::vector<RecordDifference> build(const std::string& folder,
                                        const std::optional<std::vector<std::string>>& names,
                                        const PackTarget& target,
                                        const EntryConversion& convert = {});

private:
    const std::string& knownProgramFolder() const;
    // Writes `planned`, made from the session's pack, to `target`; the records that changed.
    std::vector<RecordDifference> writtenOverThePack(NewPack& planned, const PackTarget& target);
    // Entry `index`'s bytes into a new version of `path`: the one place every entry command
    // takes them from, so that what it writes is what the session holds for the entry.
    void copyEntry(int index, const std::string& path, ReplacingFile::Options options);
    // Locks the open pack to be replaced in place, as it was opened.
    void lockAsOpened();

    AudioPack pack_;
    PackChanges changes_;
    // Held while the pack is open to be replaced in place.
    std::unique_ptr<PackLock> lock_;
    std::string programFolder_;
    std::weak_ptr<StagingFolder> staging_;
};

}  // namespace kesh
