#pragma once

#include <stdexcept>
#include <string>

namespace kesh {

// The loader's own failure: a library, or one of its functions, is missing.
class LibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A library loaded when first used rather than when the program starts, and the functions looked
// up in it. It stays loaded until the process ends: the threads and handlers a library starts
// (SDL's, the codecs libsndfile brings) may outlive any one user of it.
//
// The portable folder carries its own copy in `lib/` beside the executable: when that file is
// there it is the one loaded, and the system's is used only where the folder has none. On
// Windows the copy is the one in the executable's own folder, and the libraries it needs in turn
// are looked for there first.
class SharedLibrary {
public:
    // The file names of the libraries loaded on first use, as this system names them.
    static const char* const kSndfile;
    static const char* const kSdl;

    // Throws LibraryLoadError with the loader's text.
    explicit SharedLibrary(const char* soname);

    // Throws LibraryLoadError naming the function.
    template <typename Function>
    void resolve(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    void* handle_;
};

}  // namespace kesh
