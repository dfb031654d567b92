#pragma once

#include <cstddef>
#include <cstdint>

namespace kesh {

// The pack's 32-bit fields are little-endian, whatever the machine's own order.
inline std::uint32_t loadLittleEndian32(const std::byte* at) {
    return std::to_integer<std::uint32_t>(at[0]) | std::to_integer<std::uint32_t>(at[1]) << 8 |
           std::to_integer<std::uint32_t>(at[2]) << 16 |
           std::to_integer<std::uint32_t>(at[3]) << 24;
}

inline void storeLittleEndian32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>(value >> (8 * i) & 0xFF);
}

}  // namespace kesh
