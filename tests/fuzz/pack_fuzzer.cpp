// Any bytes as a pack: opening it must list every record's name as its field holds it, and
// reading every record with data must give exactly the result the record describes, the bytes
// at its offset or the error for why they cannot be had; never a crash, a hang or a block the
// pack does not justify. The pack lives in memory, but it is opened by a path like any other
// pack, so that the open, the size and the reads run on a real descriptor of their own.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/pack_format.h"
#include "platform/files/runtime_errors.h"

using namespace kesh;

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "pack_fuzzer: %s\n", what);
        abort();
    }
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        require(put > 0, "cannot write a file in memory");
        done += static_cast<std::size_t>(put);
    }
}

// A file in memory that any code can open by name: /proc/self/fd/N opens the file itself, not
// a copy of the descriptor, so the opener gets a descriptor and a position of its own.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
        require(fd_ >= 0, "cannot create a file in memory");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
        require(::access(path_.c_str(), R_OK) == 0, "a file in memory cannot be opened by name");
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // From now on the file holds exactly these bytes.
    void hold(const std::uint8_t* data, std::size_t size) {
        require(::ftruncate(fd_, static_cast<off_t>(size)) == 0, "cannot size a file in memory");
        writeAll(fd_, data, size);
    }

    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

std::uint32_t field(const std::uint8_t* data, std::size_t at) {
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
           std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
}

const std::uint8_t* recordIn(const std::uint8_t* data, int index) {
    return data + pack_format::kDirectoryOffset +
           static_cast<std::size_t>(index) * pack_format::kRecordSize;
}

// The next character of UTF-8 text; the text must hold one, well formed.
char32_t nextCharacter(std::string_view text, std::size_t& at) {
    require(at < text.size(), "a name decoded to fewer characters than its field holds");
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    const int following = lead >= 0xE0 ? 2 : 1;
    require(lead >= 0xC2 && lead < 0xF0, "a name decoded to a broken character");
    char32_t character = lead & (following == 2 ? 0x0F : 0x1F);
    for (int i = 0; i < following; ++i) {
        require(at < text.size(), "a name decoded to a cut-off character");
        const auto next = static_cast<unsigned char>(text[at++]);
        require((next & 0xC0) == 0x80, "a name decoded to a broken character");
        character = character << 6 | (next & 0x3F);
    }
    return character;
}

// A name is one character per byte of its field up to the first zero, all 260 when it has
// none. ASCII and the bytes from 0xA0 up are the characters of the same number; each byte from
// 0x80 to 0x9F is a character outside ASCII and Latin-1's letters: either its own control or a
// character beyond 0xFF.
void checkName(std::string_view name, const std::uint8_t* record) {
    const auto* end =
        static_cast<const std::uint8_t*>(std::memchr(record, 0, pack_format::kNameSize));
    const auto* last = end ? end : record + pack_format::kNameSize;
    std::size_t at = 0;
    for (const std::uint8_t* byte = record; byte != last; ++byte) {
        const char32_t character = nextCharacter(name, at);
        if (*byte < 0x80 || *byte >= 0xA0)
            require(character == *byte, "a name byte decoded to another character");
        else
            require(character == *byte || character > 0xFF,
                    "a byte from 0x80 to 0x9F decoded to ASCII or Latin-1");
    }
    require(at == name.size(), "a name decoded to more characters than its field holds");
}

// What reading one record must give: its bytes, or the error code (-1 for out of memory).
std::optional<EntryBuffer> readAndCheck(AudioPack& pack, int index, const std::uint8_t* data,
                                        std::size_t size) {
    const std::uint8_t* record = recordIn(data, index);
    const std::uint32_t length = field(record, pack_format::kLengthField);
    const auto offset = static_cast<std::int32_t>(field(record, pack_format::kOffsetField));
    require(pack.record(index).length == length, "length differs from the file");
    require(pack.record(index).offset == offset, "offset differs from the file");
    if (length == 0) return std::nullopt;

    int expected = 0;
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        expected = -1;
    else if (offset < 0)
        expected = file_error::kNegativeSeek;
    else if (static_cast<std::uint64_t>(offset) + length > size)
        expected = file_error::kReadBeyondEndOfFile;

    std::optional<EntryBuffer> entry;
    int got = 0;
    try {
        entry.emplace(kesh::readEntry(pack, index));
    } catch (const EOutOfMemory&) {
        got = -1;
    } catch (const EInOutError& error) {
        got = error.code();
    }
    require(got == expected, "read ended otherwise than its record says");
    if (!entry) return std::nullopt;
    require(entry->size() == length, "entry has another length");
    require(std::memcmp(entry->data(), data + offset, length) == 0, "entry has other bytes");
    return entry;
}

// A folder of its own for the written copies, removed again when the fuzzer exits.
class ScratchFolder {
public:
    ScratchFolder() {
        // Memory-backed where the system has it: on a disk, the one write per pack more than
        // doubles the time a pack takes.
        const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path_ = (base / "kesh-fuzz-XXXXXX").string();
        require(mkdtemp(path_.data()) != nullptr, "cannot make a scratch folder");
    }
    ~ScratchFolder() {
        ::unlink(file().c_str());
        ::rmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file() const { return path_ + "/entry"; }

private:
    std::string path_;
};

std::vector<std::uint8_t> readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    require(fd >= 0, "the written copy cannot be opened");
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    require(got == 0, "the written copy cannot be read");
    ::close(fd);
    return bytes;
}

// One entry a pack gave is also written as the commands write it, into a real file, once per
// pack: the file holds the bytes, and nothing else.
void checkWrite(AudioPack& pack, int index, const std::uint8_t* expected) {
    static const ScratchFolder folder;
    const std::size_t length = pack.record(index).length;
    kesh::copyEntry(pack, index, folder.file());
    const std::vector<std::uint8_t> written = readWhole(folder.file());
    require(written.size() == length, "written copy has another length");
    require(std::memcmp(written.data(), expected, length) == 0, "written copy has other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile packFile("kesh-fuzz-pack");
    packFile.hold(data, size);

    AudioPack pack;
    PackNames names;
    try {
        names = pack.open(packFile.path());
    } catch (const EInOutError& error) {
        require(size < pack_format::kMinimumPackSize, "a whole directory failed to open");
        require(error.code() == file_error::kReadBeyondEndOfFile, "short pack, wrong error");
        // A failed open changes nothing: no part of the short directory is taken.
        for (int i = 0; i < pack_format::kRecordCount; ++i)
            require(
                pack.record(i).length == 0 && pack.record(i).offset == 0 && pack.name(i).empty(),
                "a failed open changed the directory");
        return 0;
    }
    require(size >= pack_format::kMinimumPackSize, "a short pack opened");

    bool written = false;
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        const std::string_view name = names[static_cast<std::size_t>(i)];
        require(name == pack.name(i), "list and name differ");
        checkName(name, recordIn(data, i));
        std::optional<EntryBuffer> entry = readAndCheck(pack, i, data, size);
        if (entry && !written) {
            const auto offset = static_cast<std::size_t>(pack.record(i).offset);
            checkWrite(pack, i, data + offset);
            written = true;
        }
    }
    return 0;
}
