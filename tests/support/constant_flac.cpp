/*
 * Builds a whole FLAC stream in memory: the marker, one metadata block, then frames of silence.
 * constantFlac() assembles each frame in a buffer of its own, because both checksums run over that
 * frame alone. Order matters there: the header is complete before crc8() covers it, and crc16()
 * then covers the header, its checksum and the subframes. Only finished frames join the output.
 */
#include "tests/support/constant_flac.h"

#include <algorithm>

namespace {

// The largest block the 16-bit size fields of STREAMINFO can state. The four 0xFF bytes in `info`
// repeat it as smallest and largest size, so they must change with it.
constexpr int kBlock = 65535;

// Highest bit first, starting from 0: the single byte 0x01 gives 0x07.
std::uint8_t crc8(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The same scheme in 16 bits, each byte entering at the top: the single byte 0x01 gives 0x8005.
std::uint16_t crc16(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : bytes) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// The frame number as FLAC codes it, in UTF-8's way.
void putNumber(std::vector<std::uint8_t>& out, std::uint32_t number) {
    if (number < 0x80) {
        out.push_back(static_cast<std::uint8_t>(number));
    } else if (number < 0x800) {
        // 300 (0x12C) becomes 0xC4 0xAC: the upper bits 4, then the lower six, 0x2C.
        out.push_back(static_cast<std::uint8_t>(0xC0 | (number >> 6)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (number & 0x3F)));
    } else {
        // Three bytes carry 16 bits, so frame numbers may run up to 65,535.
        out.push_back(static_cast<std::uint8_t>(0xE0 | (number >> 12)));
        out.push_back(static_cast<std::uint8_t>(0x80 | ((number >> 6) & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (number & 0x3F)));
    }
}

}  // namespace

std::vector<char> constantFlac(int channels, int sampleRate, std::int64_t frames) {
    std::vector<std::uint8_t> out = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    // STREAMINFO: block sizes, frame sizes unknown, rate, channels, 16 bits, total, no MD5.
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const auto total = static_cast<std::uint64_t>(frames);
    // Fields cross byte borders: 44,100 Hz (0xAC44) in stereo gives 0x0A, 0xC4, 0x42. The total
    // has 36 bits, four of them beside the sample width.
    const std::uint8_t info[18] = {
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0,
        0,
        0,
        0,
        0,
        0,
        static_cast<std::uint8_t>(rate >> 12),
        static_cast<std::uint8_t>(rate >> 4),
        static_cast<std::uint8_t>(((rate & 0xF) << 4) | ((channels - 1) << 1) | 0),
        static_cast<std::uint8_t>((15 << 4) | ((total >> 32) & 0xF)),
        static_cast<std::uint8_t>(total >> 24),
        static_cast<std::uint8_t>(total >> 16),
        static_cast<std::uint8_t>(total >> 8),
        static_cast<std::uint8_t>(total)};
    out.insert(out.end(), std::begin(info), std::end(info));
    // The zeros bring the block to its declared 34 bytes, 18 + 16.
    out.insert(out.end(), 16, 0);
    std::uint32_t number = 0;
    for (std::int64_t done = 0; done < frames; done += kBlock, ++number) {
        // 100,000 samples make frames of 65,535 and 34,465; 0 samples make no frame.
        const int size = static_cast<int>(std::min<std::int64_t>(kBlock, frames - done));
        // Fixed block size; its size in 16 bits at the end of the header, the rate from
        // STREAMINFO; independent channels of 16 bits.
        std::vector<std::uint8_t> frame = {0xFF, 0xF8, 0x70,
                                           static_cast<std::uint8_t>(((channels - 1) << 4) | 0x08)};
        putNumber(frame, number);
        // Stored less one, so 65,535 is written as 0xFFFE.
        frame.push_back(static_cast<std::uint8_t>((size - 1) >> 8));
        frame.push_back(static_cast<std::uint8_t>(size - 1));
        frame.push_back(crc8(frame));
        // Each channel a constant subframe of the value 0.
        for (int channel = 0; channel < channels; ++channel) frame.insert(frame.end(), {0, 0, 0});
        const std::uint16_t crc = crc16(frame);
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        frame.push_back(static_cast<std::uint8_t>(crc));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return std::vector<char>(out.begin(), out.end());
}
