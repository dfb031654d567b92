#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

// The loader's own failure: a library, or one of its functions, is missing.
class LibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A library loaded when first used rather than when the program starts, and the functions looked
// up in it. It stays loaded until the process ends: the threads and handlers a library starts
// (SDL's, the codecs libsndfile brings) may outlive any one user of it.
class SharedLibrary {
public:
    // Throws LibraryLoadError with the loader's text.
    explicit SharedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) throw LibraryLoadError(::dlerror());
    }

    // Throws LibraryLoadError naming the function.
    template <typename Function>
    void resolve(const char* name, Function*& function) const {
        void* symbol = ::dlsym(handle_, name);
        if (!symbol) throw LibraryLoadError(std::string("Missing audio function ") + name);
        function = reinterpret_cast<Function*>(symbol);
    }

private:
    void* handle_;
};
