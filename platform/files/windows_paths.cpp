#include "platform/files/windows_paths.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/files/runtime_errors.h"

namespace kesh::windows {

namespace {

std::wstring wideText(std::string_view text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) throw EInOutError(file_error::kPathNotFound);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), size);
    return wide;
}

}  // namespace

std::wstring widePath(const std::string& path) {
    std::wstring wide = wideText(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    if (wide.starts_with(LR"(\\?\)")) return wide;
    if (wide.empty()) wide = L".";
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) throw EInOutError(codeForError(::GetLastError()));
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) throw EInOutError(codeForError(::GetLastError()));
    full.resize(length);
    // A network path (\\server\share) takes the UNC form of the prefix.
    if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

std::string narrowText(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          size, nullptr, nullptr);
    return narrow;
}

bool isValidFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return true;
    if (name.back() == '.' || name.back() == ' ') return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view(R"(<>:"|?*)").find(c) != std::string_view::npos)
            return false;
    }
    // The device names count with any extension and with spaces before it ("con .txt").
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The console's input and output are devices by name too.
    static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                                 "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return false;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return true;
    // A port's number is a digit 1 to 9, or one of Latin-1's superscripts one, two and three
    // (UTF-8 C2 B9, C2 B2, C2 B3), which Windows takes for digits there.
    const std::string_view number = std::string_view(stem).substr(3);
    if (number.size() == 1) return !(number[0] >= '1' && number[0] <= '9');
    return !(number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3");
}

void requireValidFileName(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    std::string_view name(path);
    if (separator != std::string::npos) name.remove_prefix(separator + 1);
    // A drive's colon is part of the path, not of the name ("C:name" names "name" on C:).
    if (separator == std::string::npos && name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    if (!isValidFileName(name)) throw EInOutError(file_error::kPathNotFound);
}

int codeForError(unsigned long error) {
    switch (error) {
        // Windows says "already exists" in two ways; the runtime has one.
        case ERROR_ALREADY_EXISTS:
            return file_error::kFileExists;
        // A name Windows cannot hold is what the runtime calls an invalid filename.
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return file_error::kPathNotFound;
        default:
            return static_cast<int>(error);
    }
}

}  // namespace kesh::windows
