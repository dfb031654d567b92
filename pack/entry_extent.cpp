#include "pack/entry_extent.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "pack/pack_format.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

constexpr ExtentFaultTold kTold[] = {
    {ExtentFault::TooLarge, "too large", nullptr, 0},
    // The pack's reader takes offsets as signed 32-bit numbers: from 2 GiB on, none is reached.
    {ExtentFault::UnreachableOffset, "unreachable offset", "offset out of reach (2 GiB or more)",
     file_error::kNegativeSeek},
    {ExtentFault::PastTheEnd, "past the end", "past the end of the pack",
     file_error::kReadBeyondEndOfFile},
};

}  // namespace

const ExtentFaultTold& toldOf(ExtentFault fault) {
    const auto told =
        std::find_if(std::begin(kTold), std::end(kTold),
                     [fault](const ExtentFaultTold& row) { return row.fault == fault; });
    if (told == std::end(kTold)) throw std::logic_error("an extent without a fault");
    return *told;
}

std::string faultText(ExtentFault fault) {
    const int code = toldOf(fault).code;
    return code == 0 ? std::string(EOutOfMemory().what()) : file_error::text(code);
}

void throwExtentFault(ExtentFault fault) {
    const int code = toldOf(fault).code;
    if (code == 0) throw EOutOfMemory();
    throw EInOutError(code);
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
