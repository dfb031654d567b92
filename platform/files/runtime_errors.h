#pragma once

#include <stdexcept>
#include <string>

namespace kesh {

// The errors the checked file runtime raises. Their what() is the bare text; the error box adds
// the closing period when it shows one.

// A failed file step: the operating system's code (Windows numbering, which the texts follow) or
// one of the runtime's own codes below.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);

    int code() const noexcept { return code_; }

private:
    int code_;
};

// A memory block that could not be obtained.
class EOutOfMemory : public std::runtime_error {
public:
    EOutOfMemory();
};

namespace file_error {

// The runtime's own codes it raises.
inline constexpr int kReadBeyondEndOfFile = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kFileNotOpen = 103;

// Operating system codes that the runtime raises itself.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kFileExists = 80;
inline constexpr int kNegativeSeek = 131;

// "File not found", "I/O error 1117", ...: the runtime's table of texts, which also words its
// code 106 ("Invalid numeric input") though no step here reads a number and none raises it.
std::string text(int code);

}  // namespace file_error

}  // namespace kesh
