// Stands in, under every name a program loads, for a library planted in the folder the program is
// run from. Loaded, it leaves a mark there; the programs must never load it.
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void markLoaded() {
    const int mark = ::open("planted-library-was-loaded", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (mark >= 0) ::close(mark);
}

}  // namespace
