#include "platform/files/runtime_errors.h"

namespace kesh {

EInOutError::EInOutError(int code) : std::runtime_error(file_error::text(code)), code_(code) {}

EOutOfMemory::EOutOfMemory() : std::runtime_error("Out of memory") {}

namespace file_error {

namespace {

// The codes with a text of their own; every other is "I/O error" and its number.
constexpr struct {
    int code;
    const char* text;
} kTexts[] = {
    {kFileNotFound, "File not found"},
    {kPathNotFound, "Invalid filename"},
    {kTooManyOpenFiles, "Too many open files"},
    {kAccessDenied, "File access denied"},
    {kReadBeyondEndOfFile, "Read beyond end of file"},
    {kDiskFull, "Disk full"},
    {106, "Invalid numeric input"},
};

}  // namespace

std::string text(int code) {
    for (const auto& [known, text] : kTexts)
        if (known == code) return text;
    return "I/O error " + std::to_string(code);
}

}  // namespace file_error

}  // namespace kesh
