#include "engine/audio/length/aac_frames.h"

#include <bit>

namespace platform_impl {
namespace {

// By sampling frequency index; 13 to 15 are reserved.
constexpr int kSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
constexpr int kChannels[8] = {0, 1, 2, 3, 4, 5, 6, 8};  // by channel configuration

// Element ids, the first three bits of each element of a raw data block.
constexpr unsigned kSce = 0, kCpe = 1, kLfe = 3, kDse = 4, kFil = 6, kEnd = 7;

// Bits from the start of a block, most significant first; reads past the end give zeros, and
// overran() tells.
class Bits {
public:
    Bits(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}
    unsigned read(int n) noexcept
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++at_) {
            const std::size_t byte = at_ / 8;
            v = v << 1 | (byte < size_ ? (data_[byte] >> (7 - at_ % 8)) & 1u : 0u);
        }
        return v;
    }
    void skip(std::size_t n) noexcept { at_ += n; }
    void align() noexcept { at_ = (at_ + 7) / 8 * 8; }
    bool overran() const noexcept { return at_ > size_ * 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

bool readAdtsHeader(const std::uint8_t* data, std::size_t size, AdtsFrame& frame) noexcept
{
    if (size < 7 || data[0] != 0xFF || (data[1] & 0xF0) != 0xF0) return false;
    const bool crc = (data[1] & 1) == 0;
    const unsigned rateIndex = (data[2] >> 2) & 15;
    if (rateIndex >= 13) return false;
    const int bytes = (data[3] & 3) << 11 | data[4] << 3 | data[5] >> 5;
    const int headerBytes = crc ? 9 : 7;
    if (bytes < headerBytes) return false;
    frame.objectType = (data[2] >> 6) + 1;
    frame.sampleRate = kSampleRates[rateIndex];
    frame.channels = kChannels[(data[2] & 1) << 2 | data[3] >> 6];
    frame.headerBytes = headerBytes;
    frame.bytes = bytes;
    frame.rawBlocks = (data[6] & 3) + 1;
    return true;
}

bool looksLikeWholeRawBlock(const std::uint8_t* data, std::size_t size) noexcept
{
    while (size > 0 && data[size - 1] == 0) --size;
    if (size == 0) return false;
    // Fill and data stream elements before the first channel element (an encoder's name, as
    // FFmpeg's own writes in its first block) are skipped as the decoder skips them.
    Bits bits(data, size);
    unsigned first;
    while ((first = bits.read(3)) == kFil || first == kDse) {
        if (first == kFil) {
            unsigned count = bits.read(4);
            if (count == 15) count += bits.read(8) - 1;
            bits.skip(std::size_t{8} * count);
        } else {
            bits.skip(4);  // the element's tag
            const bool aligned = bits.read(1) != 0;
            unsigned count = bits.read(8);
            if (count == 255) count += bits.read(8);
            if (aligned) bits.align();
            bits.skip(std::size_t{8} * count);
        }
        if (bits.overran()) return false;
    }
    if (first != kSce && first != kCpe && first != kLfe) return false;
    // The last set bit ends the END element: it and the two bits before it are set.
    const unsigned last = data[size - 1];
    const int zeros = std::countr_zero(last);
    const unsigned tail = (size > 1 ? unsigned{data[size - 2]} << 8 : 0u) | last;
    if (size == 1 && zeros > 5) return false;
    return ((tail >> zeros) & 7) == kEnd;
}

}  // namespace platform_impl
