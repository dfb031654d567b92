#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// Bytes this process has read so far, by any read call, as the kernel counts them.
inline std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}
