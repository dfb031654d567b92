#pragma once

#include <cstddef>
#include <cstdint>

// The directory of a Vorlaine audio pack: 123 records of 268 bytes, back to back, from byte 536.
// Nothing in the file says so; the numbers are fixed by the format.
namespace kesh::pack_format {

inline constexpr int kRecordCount = 123;
inline constexpr std::size_t kRecordSize = 268;
// The first 536 bytes, the size of two records, are never read.
inline constexpr std::size_t kDirectoryOffset = 536;
inline constexpr std::size_t kDirectorySize = kRecordCount * kRecordSize;           // 32,964
inline constexpr std::size_t kMinimumPackSize = kDirectoryOffset + kDirectorySize;  // 33,500

// Within a record: a zero-terminated name, then the little-endian length and offset.
inline constexpr std::size_t kNameSize = 260;
inline constexpr std::size_t kLengthField = 260;
inline constexpr std::size_t kOffsetField = 264;

// What a written record may hold so that every reader can have it: a name of at most 259 bytes,
// so that the field keeps its terminating zero, and a length and offset with the top bit clear.
// A longer entry is refused on reading too, as the format's own reader would.
inline constexpr std::size_t kLongestWrittenName = kNameSize - 1;
inline constexpr std::uint32_t kLargestEntry = 0x7FFFFFFF;
inline constexpr std::uint32_t kLargestOffset = 0x7FFFFFFF;

}  // namespace kesh::pack_format
