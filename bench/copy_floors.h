#pragma once

// The floors a copy of pack bytes into a file that replaces another is measured against: what
// the system must do whatever the program, done by hand. Both look at the target as the program
// does (what it is, whether it may be written), make an unnamed file in its folder, fill it with
// the range's data (its holes skipped, as any careful copy does), name it and rename it over the
// target; one has the kernel copy the bytes, the other carries them through one reused block of
// 1 MiB. Which is faster depends on the file system (on ext4 the block, up to twice as fast):
// the floor is the better of the two, measured in the same run. Each returns false when a step
// fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace kesh::bench::copy_floor {

enum class Way { kernel, block };

// Copies `length` bytes from `offset` of `in` to `out` at `to`, one way.
inline bool fillData(Way way, int in, std::uint64_t offset, std::uint64_t length, int out,
                     off_t to) {
    if (way == Way::kernel) {
        auto from = static_cast<off_t>(offset);
        while (length > 0) {
            const ssize_t moved = ::copy_file_range(in, &from, out, &to, length, 0);
            if (moved <= 0) return false;
            length -= static_cast<std::uint64_t>(moved);
        }
        return true;
    }
    constexpr std::size_t kBlock = 1 << 20;
    static const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    while (length > 0) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlock));
        if (::pread(in, block.get(), count, static_cast<off_t>(offset)) !=
                static_cast<ssize_t>(count) ||
            ::pwrite(out, block.get(), count, to) != static_cast<ssize_t>(count))
            return false;
        offset += count;
        to += static_cast<off_t>(count);
        length -= count;
    }
    return true;
}

// The range's data into the new file `out` from its start, its holes left unwritten.
inline bool fill(Way way, int in, std::uint64_t offset, std::uint64_t length, int out) {
    const std::uint64_t end = offset + length;
    for (std::uint64_t at = offset; at < end;) {
        const off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 || static_cast<std::uint64_t>(data) >= end) break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || static_cast<std::uint64_t>(hole) > end) hole = static_cast<off_t>(end);
        if (!fillData(way, in, static_cast<std::uint64_t>(data),
                      static_cast<std::uint64_t>(hole - data), out,
                      static_cast<off_t>(static_cast<std::uint64_t>(data) - offset)))
            return false;
        at = static_cast<std::uint64_t>(hole);
    }
    return ::ftruncate(out, static_cast<off_t>(length)) == 0;
}

// Copies `length` bytes of `in` from `offset` over the file at `target` (in `folder`).
inline bool replace(Way way, int in, std::uint64_t offset, std::uint64_t length,
                    const std::string& folder, const std::string& target) {
    struct stat info {};
    const bool replacing = ::lstat(target.c_str(), &info) == 0;
    if (replacing &&
        (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    const int out = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (out < 0) return false;
    const std::string named = target + ".floor";
    bool done = (!replacing || ::fchmod(out, info.st_mode & 0666) == 0) &&
                fill(way, in, offset, length, out) &&
                ::linkat(out, "", AT_FDCWD, named.c_str(), AT_EMPTY_PATH) == 0;
    done = ::close(out) == 0 && done;
    return done && ::rename(named.c_str(), target.c_str()) == 0;
}

}  // namespace kesh::bench::copy_floor
