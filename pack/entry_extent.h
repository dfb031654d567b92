#pragma once

#include <cstdint>
#include <string>

namespace kesh {

// The length and offset of one entry as its directory record holds them.
struct DirectoryRecord {
    std::uint32_t length;  // 0: the record has no data
    std::int32_t offset;   // from the start of the file; negative offsets cannot be reached
};

// Where an entry's bytes lie in the pack file.
struct EntryExtent {
    std::uint64_t offset;
    std::uint32_t length;
};

// Why an entry's bytes cannot be had, in the order they are checked.
enum class ExtentFault {
    None,
    TooLarge,           // a length with the top bit set: "Out of memory"
    UnreachableOffset,  // an offset with the top bit set: "I/O error 131"
    PastTheEnd,         // bytes past the end of the file: "Read beyond end of file"
};

// How a fault (not None) is told: what a report calls it, what a line's hint says of it (none
// where the status and the error's text say it), and the error it is raised as.
struct ExtentFaultTold {
    ExtentFault fault;
    const char* status;       // "past the end"
    const char* description;  // "past the end of the pack", or nullptr
    int code;                 // the file runtime's code, or 0 for the out-of-memory error
};
const ExtentFaultTold& toldOf(ExtentFault fault);

// The fault's text (not None), as the error it is raised as says it.
std::string faultText(ExtentFault fault);

// Raises the fault (not None) as the file runtime does: EOutOfMemory or EInOutError with its
// code.
[[noreturn]] void throwExtentFault(ExtentFault fault);

// A record's extent, or why it cannot be had.
struct ExtentCheck {
    EntryExtent extent{};
    ExtentFault fault = ExtentFault::None;

    bool readable() const { return fault == ExtentFault::None; }
};

// Whether the bytes `record` (its length not 0) points at can be read from a file of `fileSize`
// bytes. The one rule the copy, the report, the comparison and the writers all judge an entry by.
ExtentCheck checkExtent(const DirectoryRecord& record, std::uint64_t fileSize);

}  // namespace kesh
