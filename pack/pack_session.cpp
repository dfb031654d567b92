#include "pack/pack_session.h"

#include <cassert>
#include <optional>

#include "pack/entry_copy.h"
#include "pack/entry_file.h"
#include "pack/pack_build.h"
#include "pack/pack_output.h"
#include "platform/files/file_status.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/staging_folder.h"

namespace kesh {

namespace {

// Every preview goes through this one file beside the program.
constexpr const char* kPreviewFileName = "tempo.wav";

// Whether the names `a` and `b` name one file: the same name, or two names of a file that exists,
// as on a file system that ignores case.
bool namesTheSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::optional<FileStatus> first = statusIfAny(a, LinkHandling::Report);
    const std::optional<FileStatus> second = statusIfAny(b, LinkHandling::Report);
    return first && second && first->identity == second->identity;
}

}  // namespace

PackNames PackSession::open(const std::string& path) {
    PackNames names = pack_.open(path);
    lock_.reset();
    changes_.clear();
    return names;
}

PackNames PackSession::openToReplace(const std::string& path) {
    auto lock = std::make_unique<PackLock>(path);
    PackNames names;
    try {
        names = open(path);
    } catch (const std::exception&) {
        // What could not be read may be another file put under the name after the lock: the
        // pack changed, whatever that file's own fault.
        requireUnchanged(lock->asLocked());
        throw;
    }
    if (pack_.identity() != lock->asLocked().identity) throw SourceChanged(path);
    lock_ = std::move(lock);
    return names;
}

SourceAsRead PackSession::packAsRead() const {
    if (lock_) return lock_->asLocked();
    const FileStatus& opened = pack_.statusWhenOpened();
    return {pack_.path(), pack_.identity(), true, opened.size, opened.modified};
}

std::optional<int> PackSession::entryWithData(std::optional<int> line) const {
    if (!line) return std::nullopt;
    if (const PackChanges::Content& staged = changes_.staged(*line))
        return staged->size == 0 ? std::nullopt : line;
    return originalWithData(line);
}

std::optional<int> PackSession::originalWithData(std::optional<int> line) const {
    if (!line || pack_.record(*line).length == 0) return std::nullopt;
    return line;
}

const std::string& PackSession::knownProgramFolder() const {
    if (programFolder_.empty()) throw EInOutError(file_error::kPathNotFound);
    return programFolder_;
}

std::shared_ptr<StagingFolder> PackSession::stagingFolder() {
    std::shared_ptr<StagingFolder> folder = staging_.lock();
    if (!folder) {
        folder = std::make_shared<StagingFolder>(knownProgramFolder());
        staging_ = folder;
    }
    return folder;
}

std::string PackSession::previewFile() const {
    return pathInFolder(knownProgramFolder(), kPreviewFileName);
}

std::string PackSession::preview(int index, const std::function<void()>& letGoOfPlayer) {
    const std::string path = previewFile();
    ReplacingFile::Options options;
    options.beforeNaming = letGoOfPlayer;
    // Made again on every preview: a crash that loses it loses nothing.
    options.disposable = true;
    copyEntry(index, path, options);
    return path;
}

std::string PackSession::previewOriginal(int index, const std::function<void()>& letGoOfPlayer) {
    const std::string path = previewFile();
    ReplacingFile::Options options;
    options.beforeNaming = letGoOfPlayer;
    kesh::copyEntry(pack_, index, path, std::move(options));
    return path;
}

std::string PackSession::save(int index, const std::function<void()>& letGoOfPlayer) {
    ReplacingFile::Options options;
    options.beforeNaming = letGoOfPlayer;
    return writeEntry(index, knownProgramFolder(), options);
}

std::string PackSession::handOver(int index, const std::function<void()>& letGoOfPlayer) {
    const std::string path = entryFilePath(knownProgramFolder(), pack_.name(index));
    const std::string preview = previewFile();
    ReplacingFile::Options options;
    // Once the copy is complete, when the new file is about to take the name.
    options.beforeNaming = [&] {
        if (letGoOfPlayer && namesTheSameFile(path, preview)) letGoOfPlayer();
    };
    copyEntry(index, path, options);
    return path;
}

std::string PackSession::writeEntry(int index, const std::string& folder,
                                    ReplacingFile::Options options) {
    const std::string path = entryFilePath(folder, pack_.name(index));
    copyEntry(index, path, options);
    return path;
}

void PackSession::copyEntry(int index, const std::string& path, ReplacingFile::Options options) {
    const PackChanges::Content& staged = changes_.staged(index);
    if (!staged) return kesh::copyEntry(pack_, index, path, std::move(options));
    // What the pack will hold: the staged file, into a new version of `path` as an entry's
    // copy goes, the pack never replaced.
    if (!options.protectedFile) options.protectedFile = pack_.identity();
    ReplacingFile target(path, std::move(options));
    target.copyFrom(staged->file, 0, staged->size);
    target.commit();
}

void PackSession::lockAsOpened() {
    const std::string& path = pack_.path();
    std::unique_ptr<PackLock> lock;
    try {
        lock = std::make_unique<PackLock>(path);
    } catch (const std::exception& error) {
        throw PackNotWritten(path, error.what());
    }
    // Taken before the lock is the session's: the pack as it was opened.
    const SourceAsRead opened = packAsRead();
    const SourceAsRead& locked = lock->asLocked();
    if (locked.identity != opened.identity || locked.size != opened.size ||
        locked.modified != opened.modified)
        throw PackNotWritten(path, SourceChanged(path).what());
    lock_ = std::move(lock);
}

PackNames PackSession::writeChanges(const PackTarget& target) {
    // The lock is let go at the end, written or not: another writer may go on then.
    struct Unlocking {
        std::unique_ptr<PackLock>& lock;
        ~Unlocking() { lock.reset(); }
    } unlocking{lock_};
    PackTarget chosen = target;
    // A new pack chosen under the open pack's name, or another name of its file, is the pack.
    if (!chosen.inPlace) {
        try {
            const std::optional<FileStatus> there = statusIfAny(chosen.path, LinkHandling::Follow);
            chosen.inPlace = there && there->identity == pack_.identity();
        } catch (const EInOutError&) {
            // What cannot be looked at is no pack that can be read; its write says why.
        }
    }
    if (chosen.inPlace) lockAsOpened();
    const std::string written = chosen.inPlace ? pack_.path() : chosen.path;
    replace(changes_.replacements(), chosen);
    return open(written);
}

std::vector<RecordDifference> PackSession::replace(const std::vector<Replacement>& replacements,
                                                   const PackTarget& target,
                                                   const EntryConversion& convert) {
    NewPack planned = planReplacement(pack_, replacements, convert);
    return writtenOverThePack(planned, target);
}

std::vector<RecordDifference> PackSession::compact(const PackTarget& target) {
    NewPack planned = planCompaction(pack_);
    return writtenOverThePack(planned, target);
}

std::vector<RecordDifference> PackSession::writtenOverThePack(NewPack& planned,
                                                              const PackTarget& target) {
    assert(!target.inPlace || lock_);
    const PackOutput output{
        .target = target.inPlace ? pack_.path() : target.path,
        .source = pack_.path(),
        .sourceFile = pack_.identity(),
        .overSource = target.inPlace,
        .force = target.force,
        .whyNotOverSource = "--in-place replaces it",
        .sourceAsRead = packAsRead(),
    };
    writePackOutput(planned, output);
    return planned.changes();
}

std::vector<RecordDifference> PackSession::build(
    const std::string& folder, const std::optional<std::vector<std::string>>& names,
    const PackTarget& target, const EntryConversion& convert) {
    const bool onTemplate = pack_.isOpen();
    NewPack planned = planBuild({folder, onTemplate ? &pack_ : nullptr, names}, convert);
    const PackOutput output{
        .target = target.path,
        .source = onTemplate ? pack_.path() : std::string(),
        .sourceFile = onTemplate ? std::optional(pack_.identity()) : std::nullopt,
        .overSource = false,
        .force = target.force,
        .whyNotOverSource = "the template is never written over",
        .sourceAsRead = onTemplate ? std::optional(packAsRead()) : std::nullopt,
    };
    writePackOutput(planned, output);
    return planned.changes();
}

}  // namespace kesh
