#pragma once

#include <stdexcept>
#include <string>

namespace kesh {

// A failure of the audio device layer, carrying the layer's own text for it.
class EMCIDeviceError : public std::runtime_error {
public:
    explicit EMCIDeviceError(const std::string& text)
        : std::runtime_error(text.empty() ? std::string("Unknown error code") : text) {}
};

}  // namespace kesh
