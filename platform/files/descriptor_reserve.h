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

    // Lets go of the reserve for its lifetime and takes it back afterwards, as far as descriptors
    // are free again by then.
    class Released {
    public:
        explicit Released(DescriptorReserve& reserve) : reserve_(reserve) { reserve_.release(); }
        ~Released() { reserve_.take(); }
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        DescriptorReserve& reserve_;
    };

    // How many it holds now.
    int held() const { return static_cast<int>(held_.size()); }

private:
    void take();
    void release();

    int count_;
    std::vector<int> held_;
};

}  // namespace kesh
