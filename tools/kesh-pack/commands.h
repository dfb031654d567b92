#pragma once

#include <string>
#include <vector>

namespace kesh {

class AudioPack;
class PackSession;

// The commands of kesh-pack. Each returns the process's exit status: 0 done, 1 failed.
namespace pack_tool {

inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

int list(const std::string& packPath, bool json);
int check(const std::string& packPath);
// Also reports each record unlike the template's same record; 0 only when there are none.
int check(const std::string& packPath, const std::string& likePath);

struct ExtractOptions {
    std::string folder = ".";
    bool force = false;
};
// `selectors` are indices (all digits, 0 to 122) or exact entry names.
int extract(const std::string& packPath, const std::vector<std::string>& selectors,
            const ExtractOptions& options);
int extractAll(const std::string& packPath, const ExtractOptions& options);

struct WriteOptions {
    std::string output;
    bool force = false;
    bool inPlace = false;
    // Each file is converted to the format of the entry it replaces (for build, the template's).
    bool match = false;
};
// `replacements` are SELECTOR=FILE or SELECTOR=FILE:NEWNAME.
int replace(const std::string& packPath, const std::vector<std::string>& replacements,
            const WriteOptions& options);

// Writes the smallest pack with the same records: the data in record order, no gaps.
int compact(const std::string& packPath, const WriteOptions& options);

struct BuildOptions {
    std::string like;   // the template pack, or ""
    std::string names;  // the list of names, "-" for standard input, or ""
    WriteOptions output;
};
int build(const std::string& folder, const BuildOptions& options);

// 0 when the packs hold the same records and the same 536 bytes in front of them.
int diff(const std::string& oldPath, const std::string& newPath);

// "kesh-pack: sounds.wad: File not found." on standard error.
void reportError(const std::string& subject, const std::string& message);

// Opens the pack; false, with the reason reported, when it cannot be opened.
bool openPack(AudioPack& pack, const std::string& packPath);
// Opens the pack as the session's, to be read or to be replaced in place (locked first).
enum class Opening { ToRead, ToReplace };
bool openPack(PackSession& session, const std::string& packPath, Opening opening = Opening::ToRead);

}  // namespace pack_tool

}  // namespace kesh
