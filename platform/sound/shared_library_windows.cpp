/*
 * Loads a DLL from the running executable's folder by full path and looks up functions in it. The
 * constructor turns a failed load into a LibraryLoadError with the file name and the system's
 * text; symbol() throws one naming the function.
 */
#include <windows.h>

#include <string>

#include "platform/files/windows_paths.h"
#include "platform/sound/shared_library.h"

namespace kesh {

const char* const SharedLibrary::kSndfile = "libsndfile.dll";
const char* const SharedLibrary::kSdl = "SDL2.dll";

namespace {

// The executable's folder, with its trailing backslash.
std::wstring executableFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // length means a whole path: 260 from the first buffer of 260 leads to another try with
        // 520.
        if (length < name.size()) {
            name.resize(length);
            return name.substr(0, name.find_last_of(L'\\') + 1);
        }
        name.resize(name.size() * 2);
    }
}

std::string systemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Without a system text the pointer stays null, which LocalFree accepts, and code 99999 would
    // read "error 99999".
    std::wstring message =
        length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return windows::narrowText(message);
}

HMODULE load(const char* name) {
    // Widened char by char, which is right for ASCII names only.
    const std::wstring file(name, name + std::char_traits<char>::length(name));
    // The folder's copy, with the libraries it imports from the same folder; never the current
    // folder's or PATH's.
    return ::LoadLibraryExW((executableFolder() + file).c_str(), nullptr,
                            LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname) : handle_(load(soname)) {
    if (!handle_) throw LibraryLoadError(std::string(soname) + ": " + systemText(::GetLastError()));
}

void* SharedLibrary::symbol(const char* name) const {
    void* found = reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
    if (!found) throw LibraryLoadError(std::string("Missing audio function ") + name);
    return found;
}

}  // namespace kesh
