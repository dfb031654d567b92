#pragma once

#include <thread>

namespace kesh {

// Loads libsndfile and SDL2, with the libraries they bring, on a thread of its own, so that the
// first sound opened finds them loaded instead of waiting for them. A library that cannot be
// loaded is left to the first open, which tries again and reports it with its usual text. The
// thread is waited for when the preload is destroyed.
class SoundLibraryPreload {
public:
    SoundLibraryPreload();
    ~SoundLibraryPreload();
    SoundLibraryPreload(const SoundLibraryPreload&) = delete;
    SoundLibraryPreload& operator=(const SoundLibraryPreload&) = delete;

private:
    std::thread loader_;
};

}  // namespace kesh
