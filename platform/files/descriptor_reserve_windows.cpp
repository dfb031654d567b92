#include "platform/files/descriptor_reserve.h"

namespace kesh {

// The Windows file layer opens Win32 handles, which have no per-process limit such as
// RLIMIT_NOFILE for a reserve to stand against: it holds nothing.
DescriptorReserve::DescriptorReserve(int count) : count_(count) {}

DescriptorReserve::~DescriptorReserve() = default;

void DescriptorReserve::take() {}

void DescriptorReserve::release() {}

}  // namespace kesh
