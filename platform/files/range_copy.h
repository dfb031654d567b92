#pragma once

#include <cstdint>

namespace kesh {

class CheckedFile;

// Copies `length` bytes of `source` from `offset` to `target` at its position, which then moves
// past them; the source's position, and its descriptor's, stay where they were. The copy is the
// best the target's file system offers: its blocks shared with the source's where it shares
// blocks (btrfs, XFS), the kernel's own copy where that does better than moving the bytes (on a
// network file system's server), and one reused block of 1 MiB otherwise (ext4, tmpfs, FAT) and
// for whatever the kernel refuses. Where the target has no bytes from its position on (a new
// file being filled), the source's holes stay holes: nothing is written for them. A source that
// ends before the range does is "Read beyond end of file"; any other failure is the failing
// read's or write's own error, as readExact and writeExact of the whole range would raise it.
void copyRange(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
               CheckedFile& target);

// copyRange, comparing the bytes with `other`'s from `otherOffset` meanwhile, on a thread of its
// own; whether they are the same. A range of `other` that ends first is "Read beyond end of
// file"; the other failures are copyRange's, which come first.
bool copyRangeComparing(const CheckedFile& source, std::uint64_t offset, std::uint64_t length,
                        CheckedFile& target, const CheckedFile& other, std::uint64_t otherOffset);

}  // namespace kesh
