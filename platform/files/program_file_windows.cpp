/*
 * Decides whether a file counts as a program where no execute bit tells. wouldRun compares
 * identities first, then the extension, and only then the first two bytes, which need the file
 * opened. An error while opening or reading counts as a program, while failing to identify the
 * running executable just leaves that first test unmatched.
 */
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "platform/files/checked_file.h"
#include "platform/files/program_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/windows_paths.h"

namespace kesh {

namespace {

std::optional<FileIdentity> runningExecutable() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return std::nullopt;
        // A path that does not fit returns the buffer's full size, so only a smaller length is
        // complete; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    try {
        return statusOf(windows::narrowText(name), LinkHandling::Follow).identity;
    } catch (const EInOutError&) {
        return std::nullopt;
    }
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Whether the name's extension is one Windows runs or loads as code: PATHEXT's, and libraries,
// shortcuts and screen savers.
bool hasProgramExtension(const std::string& path) {
    // Cutting the folders off first keeps their dots from counting: C:\v1.2\tone has no extension.
    const auto separator = path.find_last_of("\\/:");
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    const std::string extension = upper(name.substr(dot));
    std::string listed = ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";
    wchar_t value[4096];
    const DWORD length = ::GetEnvironmentVariableW(L"PATHEXT", value, 4096);
    // A value too long for the buffer returns the size it needs, and the built-in list stays, as
    // it does when PATHEXT is unset.
    if (length > 0 && length < 4096) listed = upper(windows::narrowText({value, length}));
    listed += ";.DLL;.LNK;.SCR;";
    std::string_view rest(listed);
    while (!rest.empty()) {
        const auto end = rest.find(';');
        // Whole entries are compared, so .JS does not match .JSE; an empty entry cannot match, as
        // the extension holds at least its dot.
        if (rest.substr(0, end) == extension) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

bool startsAsProgram(const std::string& path, const FileStatus& info) {
    CheckedFile file;
    file.assign(path);
    try {
        file.openForReading();
        // Only the file that was looked at.
        if (file.identity() != info.identity) return true;
        char start[2] = {};
        return file.readAt(0, start, 2) == 2 && start[0] == 'M' && start[1] == 'Z';
    } catch (const EInOutError&) {
        return true;
    }
}

}  // namespace

bool wouldRun(const std::string& path, const FileStatus& info) {
    static const std::optional<FileIdentity> self = runningExecutable();
    if (self == info.identity) return true;
    return hasProgramExtension(path) || startsAsProgram(path, info);
}

}  // namespace kesh
