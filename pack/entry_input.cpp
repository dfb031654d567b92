#include "pack/entry_input.h"

#include "pack/pack_format.h"
#include "platform/files/file_status.h"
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
    FileStatus info;
    try {
        info =
            statusOf(path, links == Links::Refused ? LinkHandling::Report : LinkHandling::Follow);
    } catch (const EInOutError& error) {
        throw EntryInputError(path + ": " + error.what());
    }
    if (info.kind == FileKind::Link) throw EntryInputError(path + " is a link");
    if (info.kind != FileKind::Regular) throw EntryInputError(path + " is not a regular file");
    try {
        file_.assign(path);
        file_.openForReading();
        // A link put in the file's place after it was looked at is followed by the open: the
        // file opened must be the one looked at.
        if (links == Links::Refused && file_.identity() != info.identity)
            throw EntryInputError(path + " changed while it was opened");
        size_ = entrySize(file_, path);
        // A file system may not know what a file holds (each of /proc's says 0 bytes): such a
        // file would go in as an empty entry.
        char first = 0;
        if (size_ == 0 && file_.readAt(0, &first, 1) != 0)
            throw EntryInputError(path + " says it holds 0 bytes, yet holds more");
    } catch (const EInOutError& error) {
        throw EntryInputError(path + ": " + error.what());
    }
}

EntryInput::EntryInput(CheckedFile file, const std::string& what)
    : file_(std::move(file)), size_(entrySize(file_, what)) {}

}  // namespace kesh
