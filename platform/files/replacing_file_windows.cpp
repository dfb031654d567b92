#include <windows.h>

#include "platform/files/file_paths.h"
#include "platform/files/leftover_files.h"
#include "platform/files/program_file.h"
#include "platform/files/range_copy.h"
#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/windows_files.h"
#include "platform/files/windows_paths.h"

namespace kesh {

namespace {

[[noreturn]] void failWithLastError() {
    throw EInOutError(windows::codeForError(::GetLastError()));
}

[[noreturn]] void refuse() { throw EInOutError(file_error::kAccessDenied); }

// Checks what is at `target` now; whether a file of that name exists that may be replaced.
bool checkTarget(const std::string& target, const ReplacingFile::Options& options) {
    windows::requireValidFileName(target);
    const std::optional<FileStatus> status = statusIfAny(target, LinkHandling::Report);
    // A missing folder on the way shows when the new file cannot be made in it.
    if (!status) return false;
    // A path that ends in its folder names no file to make: the folder itself is never replaced.
    // Whatever else is there (a link, a folder) is kept when nothing may be replaced.
    if (!options.replaceExisting && target.back() != '/' && target.back() != '\\')
        throw EInOutError(file_error::kFileExists);
    if (status->kind != FileKind::Regular) refuse();
    if (options.protectedFile == status->identity) refuse();
    if (kesh::wouldRun(target, *status)) refuse();
    // A read-only file is not one to replace.
    if ((status->permissions & 0222) == 0) refuse();
    return true;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target, Options options)
    : target_(std::move(target)), options_(options) {
    targetExisted_ = checkTarget(target_, options_);
    kesh::removeLeftovers(kesh::extractFilePath(target_));
    createNamed();
}

ReplacingFile::~ReplacingFile() {
    if (!hiddenName_.empty() && !committed_) {
        temporary_ = CheckedFile();
        ::DeleteFileW(windows::widePath(hiddenName_).c_str());
    }
}

void ReplacingFile::createNamed() {
    const std::string folder = kesh::extractFilePath(target_);
    for (int attempt = 0;; ++attempt) {
        const std::string name = folder + kesh::temporaryName();
        try {
            temporary_.assign(name);
            temporary_.createExclusive();
            hiddenName_ = name;
            break;
        } catch (const EInOutError& error) {
            if (error.code() != file_error::kFileExists || attempt == 100) throw;
        }
    }
    // Hidden from a folder's listing while it is written, as its leading dot hides it on POSIX.
    ::SetFileAttributesW(windows::widePath(hiddenName_).c_str(), FILE_ATTRIBUTE_HIDDEN);
}

void ReplacingFile::writeExact(const void* buffer, std::size_t count) {
    temporary_.writeExact(buffer, count);
}

void ReplacingFile::copyFrom(const CheckedFile& source, std::uint64_t offset,
                             std::uint64_t length) {
    kesh::copyRange(source, offset, length, temporary_);
}

bool ReplacingFile::copyComparing(const CheckedFile& source, std::uint64_t offset,
                                  std::uint64_t length, const CheckedFile& other,
                                  std::uint64_t otherOffset) {
    return kesh::copyRangeComparing(source, offset, length, temporary_, other, otherOffset);
}

void ReplacingFile::commit() {
    if (options_.durable) temporary_.flushToDisk();
    // The close may report a late write error (a network drive reports one there): before
    // beforeNaming, which may let go of what the target now holds.
    temporary_.close();
    runBeforeNaming();
    place();
    committed_ = true;
}

void ReplacingFile::runBeforeNaming() {
    if (const std::function<void()> step = std::exchange(options_.beforeNaming, nullptr)) step();
}

// Unnamed files and second names are POSIX ways; Windows names the new file at once.
void ReplacingFile::commitUnnamed() { place(); }
void ReplacingFile::linkAsTarget() { place(); }

void ReplacingFile::place() {
    const std::wstring from = windows::widePath(hiddenName_);
    const std::wstring to = windows::widePath(target_);
    // The replaced file's attributes stay with its name; the new file's hiding goes.
    ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
    const DWORD durable = options_.durable ? MOVEFILE_WRITE_THROUGH : 0;
    // Where no file had the name, a rename that never replaces: one that appeared meanwhile
    // is left alone unless replacing was asked for.
    if (!targetExisted_ || !options_.replaceExisting) {
        if (::MoveFileExW(from.c_str(), to.c_str(), durable)) return;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) failWithLastError();
        if (!options_.replaceExisting) throw EInOutError(file_error::kFileExists);
    }
    // ReplaceFileW puts the new file in the old one's place also while another program reads
    // the old one (if it lets others delete it), which a rename over it is refused.
    if (::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                       nullptr))
        return;
    const DWORD error = ::GetLastError();
    // The old file went away meanwhile: the new one takes the free name.
    if (error == ERROR_FILE_NOT_FOUND &&
        ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | durable))
        return;
    throw EInOutError(windows::codeForError(error));
}

}  // namespace kesh
