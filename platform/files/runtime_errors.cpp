/*
 * Turns numeric file codes into the message an exception carries; the text is fixed at
 * construction, while the number stays readable through code().
 */
#include "platform/files/runtime_errors.h"

namespace kesh {

EInOutError::EInOutError(int code) : std::runtime_error(file_error::text(code)), code_(code) {}

EOutOfMemory::EOutOfMemory() : std::runtime_error("Out of memory") {}

namespace file_error {

std::string text(int code) {
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kPathNotFound:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kAccessDenied:
            return "File access denied";
        case kReadBeyondEndOfFile:
            return "Read beyond end of file";
        case kDiskFull:
            return "Disk full";
        case kInvalidNumericInput:
            return "Invalid numeric input";
        // Named codes without a case land here too: kFileExists gives "I/O error 80" and
        // kFileNotOpen "I/O error 103".
        default:
            return "I/O error " + std::to_string(code);
    }
}

}  // namespace file_error

}  // namespace kesh
