#include "sndfile_library.h"

#include <dlfcn.h>

namespace {

template <typename Function>
void resolve(void* library, const char* name, Function*& function) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) throw SndfileLoadError(std::string("Missing audio function ") + name);
    function = reinterpret_cast<Function*>(symbol);
}

SndfileLibrary loadSndfile() {
    // Stays loaded until the process ends, like every library its codecs bring.
    void* library = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) throw SndfileLoadError(::dlerror());
    SndfileLibrary sndfile{};
    resolve(library, "sf_open", sndfile.sf_open);
    resolve(library, "sf_open_fd", sndfile.sf_open_fd);
    resolve(library, "sf_open_virtual", sndfile.sf_open_virtual);
    resolve(library, "sf_close", sndfile.sf_close);
    resolve(library, "sf_readf_float", sndfile.sf_readf_float);
    resolve(library, "sf_seek", sndfile.sf_seek);
    resolve(library, "sf_error", sndfile.sf_error);
    resolve(library, "sf_strerror", sndfile.sf_strerror);
    resolve(library, "sf_command", sndfile.sf_command);
    return sndfile;
}

}  // namespace

const SndfileLibrary& sndfileLibrary() {
    static const SndfileLibrary library = loadSndfile();
    return library;
}
