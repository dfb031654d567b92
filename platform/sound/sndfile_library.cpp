/*
 * Looks up libsndfile's functions in the shared library at run time and keeps them in one table
 * that the whole process shares. Closing a sound goes through that table too. Opens made here run
 * one at a time under a lock, so a failed open's reason is read before the next can replace it.
 */
#include "platform/sound/sndfile_library.h"

#include <mutex>

#include "platform/sound/shared_library.h"
#include "platform/sound/sound_library.h"

namespace kesh {

namespace {

SndfileLibrary loadSndfile() {
    const SharedLibrary library(SharedLibrary::kSndfile);
    SndfileLibrary sndfile{};
    library.resolve("sf_open", sndfile.sf_open);
    library.resolve("sf_open_fd", sndfile.sf_open_fd);
    library.resolve("sf_open_virtual", sndfile.sf_open_virtual);
    library.resolve("sf_close", sndfile.sf_close);
    library.resolve("sf_readf_short", sndfile.sf_readf_short);
    library.resolve("sf_readf_int", sndfile.sf_readf_int);
    library.resolve("sf_readf_float", sndfile.sf_readf_float);
    library.resolve("sf_seek", sndfile.sf_seek);
    library.resolve("sf_error", sndfile.sf_error);
    library.resolve("sf_strerror", sndfile.sf_strerror);
    library.resolve("sf_command", sndfile.sf_command);
    library.resolve("sf_readf_double", sndfile.sf_readf_double);
    library.resolve("sf_writef_double", sndfile.sf_writef_double);
    library.resolve("sf_format_check", sndfile.sf_format_check);
    return sndfile;
}

}  // namespace

const SndfileLibrary& sndfileLibrary() {
    // A static local is initialised once even when several threads arrive together: the others
    // wait for the first.
    static const SndfileLibrary library = loadSndfile();
    return library;
}

void loadSoundLibrary() { sndfileLibrary(); }

void SndfileCloser::operator()(SNDFILE* file) const { sndfileLibrary().sf_close(file); }

SndfileHandle openSndfile(const std::function<SNDFILE*()>& open, std::string& error) {
    // The table is fetched before the lock, so a failed load throws without `open` having run.
    const SndfileLibrary& sndfile = sndfileLibrary();
    static std::mutex turns;
    const std::lock_guard<std::mutex> turn(turns);
    SndfileHandle file(open());
    if (!file) error = sndfile.sf_strerror(nullptr);
    return file;
}

}  // namespace kesh
