#include "platform/files/descriptor_reserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace kesh {

DescriptorReserve::DescriptorReserve(int count) : count_(count) { take(); }

DescriptorReserve::~DescriptorReserve() { release(); }

void DescriptorReserve::take() {
    while (held() < count_) {
        // Closed on exec, so that no program started meanwhile inherits them.
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return;
        held_.push_back(descriptor);
    }
}

void DescriptorReserve::release() {
    for (const int descriptor : held_) ::close(descriptor);
    held_.clear();
}

}  // namespace kesh
