// Any bytes as a pack: opening it and copying every record with data must give exactly the
// result the record describes, the bytes at its offset or the error for why they cannot be had,
// and never crash, hang or take memory the pack does not justify.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "audio_pack.h"
#include "entry_copy.h"
#include "pack_format.h"
#include "runtime_errors.h"

namespace {

// A folder of its own for the run, removed again when the fuzzer exits.
struct ScratchFolder {
    ScratchFolder() {
        // Memory-backed where the system has it: every run writes the input and its copies.
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(base) + "/kesh-fuzz-XXXXXX";
        if (!mkdtemp(path.data())) abort();
    }
    ~ScratchFolder() {
        ::unlink((path + "/input.wad").c_str());
        ::unlink((path + "/entry").c_str());
        ::rmdir(path.c_str());
    }
    std::string path;
};

const std::string& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path;
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "pack_fuzzer: %s\n", what);
        abort();
    }
}

std::uint32_t field(const std::uint8_t* data, std::size_t at) {
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
           std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
}

void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "cannot write the input");
    require(size == 0 || std::fwrite(data, 1, size, file) == size, "short write of the input");
    std::fclose(file);
}

std::vector<std::uint8_t> readBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What copying one record must give: the bytes, or the error code (-1 for out of memory).
void checkCopy(AudioPack& pack, int index, const std::uint8_t* data, std::size_t size,
               const std::string& target) {
    const std::size_t at = pack_format::kDirectoryOffset + index * pack_format::kRecordSize;
    const std::uint32_t length = field(data, at + pack_format::kLengthField);
    const auto offset = static_cast<std::int32_t>(field(data, at + pack_format::kOffsetField));
    require(pack.record(index).length == length, "length differs from the file");
    require(pack.record(index).offset == offset, "offset differs from the file");
    if (length == 0) return;

    int expected = 0;
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        expected = -1;
    else if (offset < 0)
        expected = file_error::kNegativeSeek;
    else if (static_cast<std::uint64_t>(offset) + length > size)
        expected = file_error::kReadBeyondEndOfFile;

    ::unlink(target.c_str());
    int got = 0;
    try {
        writeFile(target, readEntry(pack, index));
    } catch (const EOutOfMemory&) {
        got = -1;
    } catch (const EInOutError& error) {
        got = error.code();
    }
    require(got == expected, "copy ended otherwise than its record says");
    if (expected != 0) {
        require(::access(target.c_str(), F_OK) != 0, "a failed copy left a file");
        return;
    }
    const std::vector<std::uint8_t> copied = readBack(target);
    require(copied.size() == length, "copy has another length");
    require(std::memcmp(copied.data(), data + offset, length) == 0, "copy has other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string pack = scratchFolder() + "/input.wad";
    const std::string target = scratchFolder() + "/entry";
    writeInput(pack, data, size);

    AudioPack audioPack;
    PackNames names;
    try {
        names = audioPack.open(pack);
    } catch (const EInOutError& error) {
        require(size < pack_format::kMinimumPackSize, "a whole directory failed to open");
        require(error.code() == file_error::kReadBeyondEndOfFile, "short pack, wrong error");
        return 0;
    }
    require(size >= pack_format::kMinimumPackSize, "a short pack opened");
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        require(names[static_cast<std::size_t>(i)] == std::string_view(audioPack.name(i)),
                "list and name differ");
        require(names[static_cast<std::size_t>(i)].size() <= 3 * pack_format::kNameSize,
                "name longer than its field allows");
        checkCopy(audioPack, i, data, size, target);
    }
    return 0;
}
