#include <windows.h>

#include "platform/forms/local_files.h"

namespace kesh {

QString thisMachineName() {
    wchar_t name[256] = {};
    DWORD length = 256;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &length)) return {};
    return QString::fromWCharArray(name, static_cast<int>(length));
}

// A drive's path comes after a slash ("/C:/Packs/a.wad"); nothing else is a local file's.
std::optional<std::string> filePathOfUrlPath(const std::string& path) {
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() < 4 || path[0] != '/' || !isLetter(path[1]) || path[2] != ':' ||
        (path[3] != '/' && path[3] != '\\'))
        return std::nullopt;
    return path.substr(1);
}

}  // namespace kesh
