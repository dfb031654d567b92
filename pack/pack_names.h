#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/pack_format.h"

namespace kesh {

// The names of a pack's 123 records in directory order, decoded into one block of UTF-8 text.
class PackNames {
public:
    static constexpr std::size_t size() { return pack_format::kRecordCount; }
    std::string_view operator[](std::size_t index) const {
        return std::string_view(text_).substr(starts_[index], starts_[index + 1] - starts_[index]);
    }
    std::vector<std::string> toStrings() const;

private:
    friend class AudioPack;

    std::string text_;
    // Where each name starts in text_; one more at the end, where the last name ends.
    std::array<std::uint32_t, pack_format::kRecordCount + 1> starts_{};
};

}  // namespace kesh
