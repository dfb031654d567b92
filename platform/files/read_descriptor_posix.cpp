/*
 * Wraps open, fstat and close around a plain descriptor that the caller owns and must close.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/posix_status.h"
#include "platform/files/read_descriptor.h"

namespace kesh {

int openReadDescriptor(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would block until a writer came.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

std::optional<FileStatus> descriptorStatus(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return statusFromStat(info);
}

void closeDescriptor(int fd) { ::close(fd); }

}  // namespace kesh
