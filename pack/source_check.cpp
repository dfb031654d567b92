#include "pack/source_check.h"

#include "platform/files/file_status.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

void requireUnchanged(const SourceAsRead& source) {
    FileStatus info;
    try {
        info = statusOf(source.path, LinkHandling::Follow);
    } catch (const EInOutError&) {
        throw SourceChanged(source.path);
    }
    if (info.identity != source.identity) throw SourceChanged(source.path);
    if (source.contentToo && (info.size != source.size || info.modified != source.modified))
        throw SourceChanged(source.path);
}

PackLock::PackLock(const std::string& path) {
    // Never waits: not for a FIFO put at the path (which is no regular file and refused), not
    // for the lock.
    file_.assign(path);
    file_.openForReading();
    if (!file_.tryLockExclusive()) throw PackBusy();
    // Taken under the lock: what another writer did before it let go is part of the file read.
    const FileStatus info = file_.status();
    locked_ = {path, info.identity, true, info.size, info.modified};
}

PackLock::~PackLock() = default;

}  // namespace kesh
