#pragma once

#include <vector>

namespace kesh {

// A few file descriptors held back from the rest of the process, so that a moment that must work
// when every other descriptor is taken can have them: the window needs some to draw an error box
// (X11's and Wayland's shared-memory images), and the error may be that none is left.
class DescriptorReserve {
public:
    explicit DescriptorReserve(int count);
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Lets go of every descriptor it holds.
    void release();
    // Takes descriptors back up to its count, as far as they are free.
    void take();

    // How many it holds now.
    int held() const { return static_cast<int>(held_.size()); }

private:
    int count_;
    std::vector<int> held_;
};

}  // namespace kesh
