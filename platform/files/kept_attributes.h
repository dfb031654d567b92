#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kesh {

// What a replaced file had besides its bytes, given to the file that takes its place: owner and
// group, every mode bit (set-user-ID, set-group-ID and sticky too, but set-user-ID and
// set-group-ID not where it has an execute bit), its ACL entries and its "user." extended
// attributes. What the process may not give, or the file system cannot hold (FAT has no owner,
// modes or attributes), is left as the new file has it; the replacement goes on without it.
class KeptAttributes {
public:
    // Reads them from the file at `path` (not through a link), whose status is `info`.
    KeptAttributes(const std::string& path, const struct stat& info);

    // Gives them to the open file `fd`; any failure other than "may not" or "cannot hold"
    // throws EInOutError for `path`.
    void applyTo(int fd, const std::string& path) const;

    // Gives `fd` the mode again once its last byte is written: a write by a process that may
    // not keep them (any user's but root's) clears set-user-ID, and set-group-ID on a file its
    // group may run. Failures as applyTo's.
    void restoreModeTo(int fd, const std::string& path) const;

private:
    std::uint32_t owner_;
    std::uint32_t group_;
    std::uint32_t mode_;
    std::vector<std::pair<std::string, std::string>> attributes_;
};

}  // namespace kesh
