#include "platform/sound/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace kesh {

const char* const SharedLibrary::kSndfile = "libsndfile.so.1";
const char* const SharedLibrary::kSdl = "libSDL2-2.0.so.0";

namespace {

// `lib/soname` in the folder of the running executable, as /proc/self/exe names it byte for
// byte; empty when that cannot be read.
std::string besideExecutable(const std::string& soname) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string executable(buffer.data(), static_cast<std::size_t>(length));
            const std::size_t slash = executable.rfind('/');
            if (slash == std::string::npos) return {};
            return executable.substr(0, slash + 1) + "lib/" + soname;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The folder's copy when it has one. The loader reads "$ORIGIN", "$LIB" and "$PLATFORM" in a
// path it is given, so from a folder whose path holds a '$' the copy is left to the programs'
// run path ($ORIGIN/lib), which finds the same file without reading the path.
std::string whereToLoad(const char* soname) {
    const std::string bundled = besideExecutable(soname);
    if (bundled.empty() || bundled.find('$') != std::string::npos ||
        ::access(bundled.c_str(), F_OK) != 0)
        return soname;
    return bundled;
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname)
    : handle_(::dlopen(whereToLoad(soname).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw LibraryLoadError(::dlerror());
}

void* SharedLibrary::symbol(const char* name) const {
    void* found = ::dlsym(handle_, name);
    if (!found) throw LibraryLoadError(std::string("Missing audio function ") + name);
    return found;
}

}  // namespace kesh
