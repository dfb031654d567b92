#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/files/checked_file.h"

namespace kesh {

// A file whose bytes are to become an entry of a pack: a regular file of at most 2,147,483,647
// bytes that holds what its size says (not one of /proc's, which say 0), opened and checked when
// named and kept open, so that what is written is the file that was checked.
class EntryInput {
public:
    // Whether a symbolic link at the path is followed, or refused as not the folder's own file.
    enum class Links { Followed, Refused };

    // Throws EntryInputError when the file cannot be had as an entry.
    explicit EntryInput(std::string path, Links links = Links::Followed);
    // A file already open for reading, such as a converted sound that has no name; `what` names
    // it in the error when it is too large.
    EntryInput(CheckedFile file, const std::string& what);

    const std::string& path() const noexcept { return file_.path(); }
    std::uint32_t size() const noexcept { return size_; }
    CheckedFile& file() noexcept { return file_; }
    const CheckedFile& file() const noexcept { return file_; }

private:
    CheckedFile file_;
    std::uint32_t size_ = 0;
};

// Why a file cannot be an entry, with its path: "big.wav is 2147483648 bytes; ...".
class EntryInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kesh
