/*
 * Judges whether an entry's bytes can be reached, and turns a fault into text or an exception.
 * checkExtent stops at the first fault, and faultText and throwExtentFault map it to the same
 * error, so a report and a copy agree.
 */
#include "pack/entry_extent.h"

#include "pack/pack_format.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

std::string faultText(ExtentFault fault) {
    switch (fault) {
        case ExtentFault::None:
            break;
        case ExtentFault::TooLarge:
            return EOutOfMemory().what();
        case ExtentFault::UnreachableOffset:
            return file_error::text(file_error::kNegativeSeek);
        case ExtentFault::PastTheEnd:
            return file_error::text(file_error::kReadBeyondEndOfFile);
    }
    return {};
}

void throwExtentFault(ExtentFault fault) {
    switch (fault) {
        case ExtentFault::None:
        case ExtentFault::TooLarge:
            break;
        case ExtentFault::UnreachableOffset:
            throw EInOutError(file_error::kNegativeSeek);
        case ExtentFault::PastTheEnd:
            throw EInOutError(file_error::kReadBeyondEndOfFile);
    }
    // TooLarge ends here, and so would None: call this only with a real fault.
    throw EOutOfMemory();
}

ExtentCheck checkExtent(const DirectoryRecord& record, std::uint64_t fileSize) {
    // A length is refused first, so that a hostile record never has a block of up to 2 GiB
    // reserved for it, whatever its offset.
    if (record.length > pack_format::kLargestEntry) return {{}, ExtentFault::TooLarge};
    if (record.offset < 0) return {{}, ExtentFault::UnreachableOffset};
    const auto offset = static_cast<std::uint64_t>(record.offset);
    // The sum is made in 64 bits, so it cannot wrap. In a file of 1,000 bytes, offset 900 with
    // length 100 passes and length 101 does not.
    if (offset + record.length > fileSize) return {{}, ExtentFault::PastTheEnd};
    return {{offset, record.length}, ExtentFault::None};
}

}  // namespace kesh
