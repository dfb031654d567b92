#include "pack/entry_input.h"

#include <sys/stat.h>

#include <cerrno>

#include "pack/pack_format.h"
#include "platform/files/errno_codes.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

// The size of `file`, which `what` names, as an entry's length: one a record can hold.
std::uint32_t entrySize(const CheckedFile& file, const std::string& what) {
    const std::uint64_t size = file.size();
    if (size > pack_format::kLargestEntry)
        throw EntryInputError(what + " is " + std::to_string(size) +
                              " bytes; an entry holds at most " +
                              std::to_string(pack_format::kLargestEntry));
    return static_cast<std::uint32_t>(size);
}

}  // namespace

EntryInput::EntryInput(std::string path, Links links) {
    // The type is looked at first, so that a FIFO or device is never opened (an open of a FIFO
    // waits for a writer); the opened file is what counts, and its size is taken from it.
    struct stat info {};
    const int looked =
        links == Links::Refused ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
    if (looked != 0)
        throw EntryInputError(path + ": " +
                              file_error::text(file_error::codeForErrno(errno, path)));
    if (S_ISLNK(info.st_mode)) throw EntryInputError(path + " is a link");
    if (!S_ISREG(info.st_mode)) throw EntryInputError(path + " is not a regular file");
    try {
        file_.assign(path);
        file_.openForReading();
        // A link put in the file's place after it was looked at is followed by the open: the
        // file opened must be the one looked at.
        if (links == Links::Refused && file_.identity() != FileIdentity{info.st_dev, info.st_ino})
            throw EntryInputError(path + " changed while it was opened");
        size_ = entrySize(file_, path);
    } catch (const EInOutError& error) {
        throw EntryInputError(path + ": " + error.what());
    }
}

EntryInput::EntryInput(CheckedFile file, const std::string& what)
    : file_(std::move(file)), size_(entrySize(file_, what)) {}

}  // namespace kesh
